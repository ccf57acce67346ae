/*
 * Sends each line to syslog and then to a test's sink while one is installed. The connection is
 * opened once, by the first write. One mutex covers both replacing and calling the sink, so a sink
 * must not write to the log itself: the lock is not recursive.
 */
#include "platform/log.hpp"

#include <syslog.h>

#include <mutex>
#include <string>
#include <utility>

namespace zyl::platform::log {
namespace {
int priorityOf(Level level) {
  switch (level) {
    case Level::debug: return LOG_DEBUG;
    case Level::info: return LOG_INFO;
    case Level::notice: return LOG_NOTICE;
    case Level::error: return LOG_ERR;
    case Level::fault: return LOG_CRIT;
  }
  // Reached only by a value outside the enumeration.
  return LOG_NOTICE;
}
std::mutex& captureLock() {
  static std::mutex lock;
  return lock;
}
ScopedCapture::Sink& captureSink() {
  static ScopedCapture::Sink sink;
  return sink;
}

}  // namespace

ScopedCapture::ScopedCapture(Sink sink) {
  const std::lock_guard hold(captureLock());
  captureSink() = std::move(sink);
}

ScopedCapture::~ScopedCapture() {
  const std::lock_guard hold(captureLock());
  // Taking the lock waits for a sink call in progress, so after destruction no thread is still
  // using what the sink refers to.
  captureSink() = nullptr;
}

void write(Level level, std::string_view category, std::string_view message) {
  static std::once_flag opened;
  // syslog keeps the identifier pointer, so it must outlive every call.
  static const std::string identifier(kSubsystem);
  std::call_once(opened, [] { openlog(identifier.c_str(), LOG_PID | LOG_NDELAY, LOG_USER); });
  // The views need not end in a null character, so their lengths are passed as precisions. The
  // text is an argument and not the format, so a % in it is printed as it stands.
  syslog(priorityOf(level), "[%.*s] %.*s", static_cast<int>(category.size()), category.data(),
         static_cast<int>(message.size()), message.data());
  const std::lock_guard hold(captureLock());
  if (captureSink()) captureSink()(level, category, message);
}

}  // namespace zyl::platform::log
