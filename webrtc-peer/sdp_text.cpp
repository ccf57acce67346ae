/*
 * Scans session description text line by line for the certificate digest and for each media
 * section's ICE user fragment, and decides which candidates a connection may use. Both readers
 * pass a callback to one line splitter and gather their result in captured locals. Bad
 * fingerprints are refused by exception, which leaves the scan at once, while the fragment reader
 * skips lines it does not know. Nothing is kept between calls.
 */
#include "webrtc-peer/sdp_text.hpp"

#include <algorithm>
#include <stdexcept>

namespace zyl::internet::webrtc {
namespace {

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

// Calls `line` for every line of `sdp`, without its LF and one CR before it.
template <typename Line>
void each_line(std::string_view sdp, Line&& line) {
  // "a\r\nb" gives "a" and "b". A last line without LF still counts, and a final LF adds no empty
  // line.
  while (!sdp.empty()) {
    const auto end = sdp.find('\n');
    auto text = sdp.substr(0, end);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line(text);
    if (end == std::string_view::npos) break;
    sdp.remove_prefix(end + 1);
  }
}

constexpr std::string_view kFingerprintLine = "a=fingerprint:";
constexpr std::string_view kSha256Line = "a=fingerprint:sha-256 ";
constexpr std::size_t kPairedDigits = 95;  // 32 pairs and 31 colons

std::string line_digest(std::string_view line) {
  if (line.size() < kSha256Line.size() || !line.starts_with(kSha256Line)) refuse("RTC_FINGERPRINT_ALGORITHM");
  const auto value = line.substr(kSha256Line.size());
  if (value.size() != kPairedDigits) refuse("RTC_FINGERPRINT");
  std::string digest;
  digest.reserve(64);
  for (std::size_t p = 0; p < value.size(); ++p) {
    const char c = value[p];
    // Positions 2, 5, 8 and so on must be colons, as in "AB:CD". The last index is 94, and 94 % 3
    // is 1, so the value ends in a digit and yields exactly 64 digits.
    if (p % 3 == 2) {
      if (c != ':') refuse("RTC_FINGERPRINT");
      continue;
    }
    const char lower = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    if (!((lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'f'))) refuse("RTC_FINGERPRINT");
    digest.push_back(lower);
  }
  return digest;
}

}  // namespace

std::string sdp_fingerprint(std::string_view sdp) {
  std::string found;
  each_line(sdp, [&](std::string_view line) {
    if (line.size() < kFingerprintLine.size() || !line.starts_with(kFingerprintLine)) return;
    auto digest = line_digest(line);
    // Comparison comes after lower-casing, so lines that differ only in letter case agree.
    if (!found.empty() && digest != found) refuse("RTC_FINGERPRINT");
    found = std::move(digest);
  });
  if (found.empty()) refuse("RTC_FINGERPRINT");
  return found;
}

std::map<std::string, std::string> section_ufrags(std::string_view sdp) {
  constexpr std::string_view kUfrag = "a=ice-ufrag:";
  constexpr std::string_view kMid = "a=mid:";
  std::map<std::string, std::string> table;
  std::string session_ufrag, mid, ufrag;
  bool in_section = false;
  // Files the section just read, falling back to the session's fragment. It runs at each "m=" line
  // and once after the last line; before the first section `mid` is empty, so nothing is stored.
  const auto close_section = [&] {
    if (!mid.empty()) table[mid] = ufrag.empty() ? session_ufrag : ufrag;
    mid.clear();
    ufrag.clear();
  };
  each_line(sdp, [&](std::string_view line) {
    if (line.starts_with("m=")) {
      close_section();
      in_section = true;
    } else if (!in_section) {
      if (line.starts_with(kUfrag)) session_ufrag = line.substr(kUfrag.size());
    } else if (line.starts_with(kMid)) {
      mid = line.substr(kMid.size());
    } else if (line.starts_with(kUfrag)) {
      ufrag = line.substr(kUfrag.size());
    }
  });
  close_section();
  return table;
}

bool candidate_allowed(bool local_connection, std::string_view protocol, bool host,
                       std::string_view address, const std::vector<std::string>& addresses) {
  if (!local_connection) return true;
  if (protocol != "udp" || !host) return false;
  // Compared as text, so an address must be listed in the same spelling to match.
  return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

}  // namespace zyl::internet::webrtc
