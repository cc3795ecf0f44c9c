// A real HTTP server on 127.0.0.1 (a free port chosen by the system), run by the test itself on
// a thread of its own. Files are served from memory; some paths stall until the server stops.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class LoopbackServer {
 public:
  LoopbackServer() : LoopbackServer(std::make_unique<httplib::Server>()) {}
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
    server_->Get(".*",
                 [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    // One request per connection: a client's idle keep-alive connection would hold stop() for
    // the server's keep-alive timeout.
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ < 0) return;  // url() then names port -1, which every request fails on
    // Bound and listening already: connections wait in the backlog until the thread accepts.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is lost on a server whose loop has not begun yet.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  /// Ends every stalled answer and the server (its port refuses connections afterwards).
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string url(const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  /// Serves `body` at `path` (replacing what was there).
  void serve(const std::string& path, std::string body,
             std::string contentType = "application/octet-stream") {
    std::lock_guard lock(mutex_);
    files_[path] = {std::move(body), std::move(contentType)};
  }
  /// Serves `body` at `path` in chunks, without announcing its length.
  void serveChunked(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    files_[path] = {std::move(body), "application/octet-stream", true};
  }
  /// Answers `path` with a redirect to `target`.
  void redirect(const std::string& path, std::string target) {
    std::lock_guard lock(mutex_);
    redirects_[path] = std::move(target);
  }
  /// Accepts requests for `path` and never answers them (until stop()).
  void stall(const std::string& path) {
    std::lock_guard lock(mutex_);
    stalled_[path] = true;
  }
  void remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    files_.erase(path);
  }
  /// What is served at `path` (empty when nothing is).
  std::string body(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(path);
    return it == files_.end() ? std::string() : it->second.body;
  }
  /// Requests seen for `path`.
  int hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
  }

 private:
  struct File {
    std::string body, type;
    bool chunked = false;
  };

  void answer(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex_);
    ++hits_[req.path];
    if (stalled_.count(req.path)) {
      // Bounded, so a forgotten stop() cannot hang the test binary.
      wake_.wait_for(lock, std::chrono::seconds(20), [this] { return stopping_; });
      res.status = 503;
      return;
    }
    if (auto r = redirects_.find(req.path); r != redirects_.end()) {
      res.set_redirect(r->second);
      return;
    }
    auto f = files_.find(req.path);
    if (f == files_.end()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    if (!f->second.chunked) {
      res.set_content(f->second.body, f->second.type);
      return;
    }
    auto body = std::make_shared<std::string>(f->second.body);
    res.set_chunked_content_provider(
        f->second.type, [body](size_t offset, httplib::DataSink& sink) {
          if (offset >= body->size()) {
            sink.done();
            return true;
          }
          const size_t n = std::min<size_t>(64 * 1024, body->size() - offset);
          return sink.write(body->data() + offset, n);
        });
  }

  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::map<std::string, File> files_;
  std::map<std::string, std::string> redirects_;
  std::map<std::string, bool> stalled_;
  std::map<std::string, int> hits_;
};

}  // namespace testing_support
