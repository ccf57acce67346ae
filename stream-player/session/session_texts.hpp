#pragma once
// The status texts the session manager reports itself, and the one
// substitution its catalog texts take.
#include <string>
#include <string_view>

namespace zyl::player {

inline constexpr std::string_view kUnknownStatus = "Status belum diketahui";
inline constexpr std::string_view kDisconnected = "Koneksi terputus";

// `text` with its first `placeholder` (a catalog slot such as "{n}")
// replaced by `value`.
inline std::string replaced(std::string text, std::string_view placeholder, const std::string& value) {
  if (const auto at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

}  // namespace zyl::player
