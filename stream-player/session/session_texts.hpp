#pragma once
// The status texts the session manager reports itself, and the catalog text
// it shows for a bitrate cap.
#include <cstdint>
#include <string>
#include <string_view>

#include "stream-host/catalog/host_role_text.hpp"

namespace zyl::player {

inline constexpr std::string_view kUnknownStatus = "Status belum diketahui";
inline constexpr std::string_view kDisconnected = "Koneksi terputus";
// Catalog key: a codec inspection is still running.
inline constexpr std::string_view kInspectionRunning = "mac_copy_codec_inspection_is_in_progress";
// The host would not bind the session's input channel.
inline constexpr std::string_view kInputRefused = "Host menolak input untuk sesi ini";

// "No verified profile fits the {n} Mbps cap." in the interface language,
// with the cap in place of its "{n}".
inline std::string bitrateLimitText(std::int64_t mbps) {
  constexpr std::string_view kCap = "{n}";
  std::string text = host::ZYLHostRoleText::localizedCopy("video_bitrate_profile_limit");
  if (const auto at = text.find(kCap); at != std::string::npos) text.replace(at, kCap.size(), std::to_string(mbps));
  return text;
}

}  // namespace zyl::player
