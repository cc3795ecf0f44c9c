// Log: levelled diagnostic messages with pluggable sinks; tests capture it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

/// Returns "debug", "info", "warning" or "error".
std::string_view logLevelName(LogLevel level);

/// One recorded line.
struct LogRecord {
  LogLevel level;
  std::string message;
};

/// Receives every line at or above the log's level.
using LogSink = std::function<void(LogLevel, std::string_view)>;

/// A log owned by whoever runs the engine (no process-wide instance).
class Log {
 public:
  Log();
  /// Writes one line to every sink if `level` is at or above the minimum level.
  void write(LogLevel level, std::string_view message);
  void debug(std::string_view m) { write(LogLevel::Debug, m); }
  void info(std::string_view m) { write(LogLevel::Info, m); }
  void warning(std::string_view m) { write(LogLevel::Warning, m); }
  void error(std::string_view m) { write(LogLevel::Error, m); }

  void setMinimumLevel(LogLevel level) { minimum_ = level; }
  LogLevel minimumLevel() const { return minimum_; }
  /// Adds a sink; returns its id for removeSink.
  int addSink(LogSink sink);
  void removeSink(int id);
  /// Removes every sink (the default one writing to stderr included).
  void clearSinks();
  /// Adds the sink that prints "[level] message" to stderr.
  int addStderrSink();

 private:
  std::mutex mutex_;
  LogLevel minimum_ = LogLevel::Info;
  std::vector<std::pair<int, LogSink>> sinks_;
  int nextId_ = 1;
};

/// Records every line written while it lives (RAII); used by tests.
class LogCapture {
 public:
  explicit LogCapture(Log& log);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogRecord>& records() const { return *records_; }
  /// True if some line equals `message` exactly.
  bool contains(std::string_view message) const;
  /// True if some line contains `fragment`.
  bool containsFragment(std::string_view fragment) const;
  /// Number of lines at `level`.
  int count(LogLevel level) const;
  void clear() { records_->clear(); }

 private:
  Log& log_;
  int sink_;
  std::shared_ptr<std::vector<LogRecord>> records_;
};

}  // namespace engine
