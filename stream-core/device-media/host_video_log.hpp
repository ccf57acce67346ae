#pragma once
// Signposts of the phone host's video path, in the log subsystem
// "com.zyl.stream.apple", category "HostVideo". An interval is a begin and an
// end event under its name, with its identifier in the message ("begin
// id=7", "end id=7" or "end id=7 status=-12902"). Cheap while signposts are
// off: nothing is formatted.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zyl::core::host_video {

inline constexpr std::string_view kLogSubsystem = "com.zyl.stream.apple";
inline constexpr std::string_view kLogCategory = "HostVideo";

// A process-wide identifier no other interval has.
std::uint64_t freshIdentifier();
void beginInterval(std::string_view name, std::uint64_t identifier);
void endInterval(std::string_view name, std::uint64_t identifier, std::optional<std::int32_t> status = std::nullopt);
// An event whose message is "status=<status>", or empty without one.
void event(std::string_view name, std::optional<std::int32_t> status = std::nullopt);

}  // namespace zyl::core::host_video
