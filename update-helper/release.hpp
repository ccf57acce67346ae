#pragma once
// The checked content of one release feed text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zyl::updates {

struct Release {
  std::string platform;
  std::string architecture;
  std::string version;  // three decimal numbers joined by dots, checked
  std::string url;
  std::string sha256;  // 64 lower-case hexadecimal digits
  std::uint64_t bytes = 0;  // 1 to 2^31
};

inline constexpr std::uint64_t kReleaseBytesMaximum = 2'147'483'648;

// The package file name of a platform and architecture pair, with the
// version exactly as written; nothing for a pair without packages.
std::optional<std::string> packageName(std::string_view platform, std::string_view architecture,
                                       std::string_view version);

// Checks the feed text in order: its format, the seven keys ("metadata_missing"),
// no other key, schema 1 and the requested pair ("metadata_platform"), the
// numbers, the size and digest ("metadata_digest"), a package name for the
// pair ("metadata_platform") and the url: the origin, "/downloads/" and that
// name exactly ("metadata_origin").
Release release(std::string_view text, std::string_view platform, std::string_view architecture);

}  // namespace zyl::updates
