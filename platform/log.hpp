#pragma once
// The system log: syslog(3) under the application's subsystem identifier.
// Never pass secrets (keys, tokens, codes) to it.
#include <functional>
#include <string_view>

namespace zyl::platform::log {

enum class Level { debug, info, notice, error, fault };

inline constexpr std::string_view kSubsystem = "id.tavorin.zylstream";

void write(Level level, std::string_view category, std::string_view message);

inline void debug(std::string_view category, std::string_view message) { write(Level::debug, category, message); }
inline void info(std::string_view category, std::string_view message) { write(Level::info, category, message); }
inline void notice(std::string_view category, std::string_view message) { write(Level::notice, category, message); }
inline void error(std::string_view category, std::string_view message) { write(Level::error, category, message); }
inline void fault(std::string_view category, std::string_view message) { write(Level::fault, category, message); }

// Tests: while one lives, every line written also goes to `sink` (on the
// writing thread, under the capture's lock). Not nestable.
class ScopedCapture {
 public:
  using Sink = std::function<void(Level level, std::string_view category, std::string_view message)>;
  explicit ScopedCapture(Sink sink);
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;
};

}  // namespace zyl::platform::log
