#include "support/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "support/launch.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// The environment of the child: this process's, without `unset`. Made before the fork, as the
/// child of a process with threads may call only what is safe in a signal handler.
std::vector<std::string> childEnvironment(const std::vector<std::string>& unset) {
  std::vector<std::string> kept;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (std::find(unset.begin(), unset.end(), name) == unset.end()) kept.emplace_back(text);
  }
  return kept;
}

/// In the child: stdin from /dev/null, stdout and stderr into `out`, a process group of its own
/// (so that a time-out ends the shell and whatever it started), then the shell. Never returns.
[[noreturn]] void execShell(char* const* argv, char* const* envp, int out) {
  setpgid(0, 0);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in >= 0) dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  execve("/bin/sh", argv, envp);
  _exit(127);
}

/// Reads `fd` until its end or `deadline`; false on the deadline.
bool readUntil(int fd, Clock::time_point deadline, std::string& output) {
  std::array<char, 4096> buffer;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return true;
    if (ready <= 0) continue;
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got > 0)
      output.append(buffer.data(), static_cast<size_t>(got));
    else if (got == 0 || errno != EINTR)
      return true;
  }
}

/// Waits for `pid` until `deadline`; false on the deadline. A child that cannot be waited for
/// leaves a status that is neither an exit nor a signal.
bool waitUntil(pid_t pid, Clock::time_point deadline, int& status) {
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) {
      status = 0x7f;  // "stopped": WIFEXITED and WIFSIGNALED are both false
      return true;
    }
    if (Clock::now() >= deadline) return false;
    usleep(10000);
  }
}

}  // namespace

ProcessResult runCommand(const std::string& command, const ProcessOptions& options) {
  ProcessResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe for: " << command;
    return result;
  }
  std::vector<std::string> environment = childEnvironment(options.unsetVariables);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string shell = "sh", dashC = "-c", line = command;
  char* const argv[] = {shell.data(), dashC.data(), line.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) execShell(argv, envp.data(), fds[1]);
  close(fds[1]);
  if (pid > 0) setpgid(pid, pid);  // as the child does: a time-out must find the group
  if (pid < 0) {
    close(fds[0]);
    ADD_FAILURE() << "cannot start: " << command;
    return result;
  }
  const Clock::time_point deadline = Clock::now() + options.timeout;
  int status = 0;
  // The output ends when the last process holding the pipe ends; the shell may end before.
  result.timedOut =
      !readUntil(fds[0], deadline, result.output) || !waitUntil(pid, deadline, status);
  close(fds[0]);
  if (result.timedOut) {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "killed after " << options.timeout.count() << " s: " << command << "\n"
                  << result.output.substr(0, 3000);
    return result;
  }
  if (WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    ADD_FAILURE() << "ended by signal " << result.signal << ": " << command << "\n"
                  << result.output.substr(0, 3000);
  } else {
    ADD_FAILURE() << "no exit status (" << std::strerror(errno) << "): " << command;
  }
  return result;
}

std::string gameCommand() {
  return launchCommand(std::string(LC_TEST_BINARY_DIR) + "/src/app/lastconvoy");
}

ProcessResult runGame(const std::string& args, const ProcessOptions& options) {
  return runCommand(gameCommand() + " " + args, options);
}

std::string GameRunFixture::data(const std::string& folder) const {
  return " --data-dir " + (dir / folder).string() + " --promo-url http://127.0.0.1:9/promo.json";
}

}  // namespace testing_support
