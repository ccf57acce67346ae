#pragma once
// The system log: syslog(3) under the application's subsystem identifier.
// Never pass secrets (keys, tokens, codes) to it.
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

}  // namespace zyl::platform::log
