/*
 * Links each failure kind to its raw text through one table, read in both directions:
 * fromRawValue() goes from text to kind, rawValue() and through it what() from kind to text. A new
 * Case needs a row here, or it has no text.
 */
#include "stream-player/records/desktop_request_failure.hpp"

#include <array>

namespace zyl::player {
namespace {

using Case = DesktopRequestFailure::Case;

// Null-terminated: what() hands them out as C strings.
constexpr std::array<std::pair<Case, std::string_view>, 4> kRaw{{
    {Case::noProfile, "Tidak ada profil media yang cocok antara sumber, Host, dan Player."},
    {Case::invalidHost, "Kemampuan media Host tidak valid. Periksa versi Host dan coba lagi."},
    {Case::busy, "Host sibuk"},
    {Case::decoder, "Decoder video yang diperlukan tidak tersedia pada Player ini."},
}};

}  // namespace

std::optional<DesktopRequestFailure> DesktopRequestFailure::fromRawValue(std::string_view raw) {
  for (const auto& [kind, text] : kRaw) {
    // The comparison is exact, so "host sibuk" or "Host sibuk." finds nothing.
    if (text == raw) return DesktopRequestFailure(kind);
  }
  return std::nullopt;
}

std::string_view DesktopRequestFailure::rawValue() const {
  for (const auto& [kind, text] : kRaw) {
    if (kind == kind_) return text;
  }
  return {};
}

}  // namespace zyl::player
