/*
 * Hands each message that reaches the minimum level to the registered sinks, in the order they
 * were added. The mutex guards the sink list, not the sinks' own work, so sinks may run on several
 * threads at once. LogCapture is a sink tied to an object's lifetime: it registers on construction
 * and unregisters on destruction, so its Log must outlive it.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

std::string_view logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

Log::Log() { addStderrSink(); }

void Log::write(LogLevel level, std::string_view message) {
  if (level < minimum_) return;
  // Copy the sinks so a sink may add or remove sinks while being called.
  std::vector<std::pair<int, LogSink>> sinks;
  {
    // Released before the sinks run, since one calling addSink() would otherwise lock the mutex
    // twice. A sink removed after this copy can still receive the current message.
    std::lock_guard lock(mutex_);
    sinks = sinks_;
  }
  for (auto& [id, sink] : sinks) sink(level, message);
}

int Log::addSink(LogSink sink) {
  std::lock_guard lock(mutex_);
  sinks_.emplace_back(nextId_, std::move(sink));
  // Ids are not reused, so removing an old one leaves later sinks alone.
  return nextId_++;
}

void Log::removeSink(int id) {
  std::lock_guard lock(mutex_);
  std::erase_if(sinks_, [id](const auto& s) { return s.first == id; });
}

void Log::clearSinks() {
  std::lock_guard lock(mutex_);
  sinks_.clear();
}

int Log::addStderrSink() {
  return addSink([](LogLevel level, std::string_view message) {
    // The precision bounds each text, as a string_view need not end in a null byte.
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(logLevelName(level).size()),
                 logLevelName(level).data(), static_cast<int>(message.size()), message.data());
  });
}

LogCapture::LogCapture(Log& log) : log_(log), records_(std::make_shared<std::vector<LogRecord>>()) {
  // The sink shares ownership of the records, so a write() still holding a copy of it can append
  // after the capture is gone.
  auto records = records_;
  sink_ = log_.addSink([records](LogLevel level, std::string_view message) {
    records->push_back({level, std::string(message)});
  });
}

LogCapture::~LogCapture() { log_.removeSink(sink_); }

bool LogCapture::contains(std::string_view message) const {
  return std::any_of(records_->begin(), records_->end(),
                     [&](const LogRecord& r) { return r.message == message; });
}

bool LogCapture::containsFragment(std::string_view fragment) const {
  return std::any_of(records_->begin(), records_->end(), [&](const LogRecord& r) {
    return r.message.find(fragment) != std::string::npos;
  });
}

int LogCapture::count(LogLevel level) const {
  return static_cast<int>(std::count_if(records_->begin(), records_->end(),
                                        [&](const LogRecord& r) { return r.level == level; }));
}

}  // namespace engine
