/*
 * Converts computer entries to and from JSON text, folds scanned hosts into a list of them and
 * checks addresses. decode hands each array element to decodeEntry and turns its exceptions into
 * an empty list; encode writes the member names decodeEntry reads, so the two must change
 * together. merge filters hosts through platformWord and cleans their names through shownName,
 * which walks the text with codePoint. Entries of origin review are kept out of the saved, the
 * loaded and the merged list alike.
 */
#include "stream-player/model/computer_catalog.hpp"

#include <regex>

#include "platform/json.hpp"
#include "platform/secure_random.hpp"
#include "platform/text.hpp"
#include "stream-player/model/raw_cases.hpp"
#include "stream-player/records/strict_members.hpp"

namespace zyl::player::ComputerCatalog {

using platform::Json;

namespace {

constexpr std::size_t kNameGraphemes = 120;
// Compared with size(), so this limit counts bytes, while the one for names counts graphemes.
constexpr std::size_t kLongestHostID = 160;

// Matches whole lowercase words only, so "Windows" gives none. merge skips a host without a word
// here, which makes this list the filter for supported systems too.
std::optional<std::string> platformWord(std::string_view operatingSystem) {
  if (operatingSystem == "windows") return "Windows";
  if (operatingSystem == "macos" || operatingSystem == "mac" || operatingSystem == "osx") return "macOS";
  if (operatingSystem == "linux") return "Linux";
  return std::nullopt;
}

// Controls (Cc) and the bidirectional embeddings, overrides and isolates.
bool shownAsSpace(char32_t point) {
  return point < 0x20 || (point >= 0x7F && point <= 0x9F) || (point >= 0x202A && point <= 0x202E) ||
         (point >= 0x2066 && point <= 0x2069);
}

// The code point starting at `text[index]` and its length; a malformed
// sequence reads as one byte that is kept as it stands.
std::pair<char32_t, std::size_t> codePoint(std::string_view text, std::size_t index) {
  const auto lead = static_cast<unsigned char>(text[index]);
  // The high bits of the lead byte give the length: 0xE2 >> 4 is 0xE, so three bytes. A
  // continuation byte such as 0x80 fits no pattern and gives 0.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // A sequence cut off by the end of the text also counts as malformed, which keeps the loop below
  // from reading past the end. The length of 1 lets the caller go on with the next byte.
  if (length == 0 || index + length > text.size()) return {0xFFFD, 1};
  // The mask drops the length marker from the lead byte. For E2 80 AE it leaves 0x2, and the two
  // continuation bytes then make 0x80 and 0x202E, a bidirectional override.
  char32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t next = 1; next < length; ++next) {
    const auto byte = static_cast<unsigned char>(text[index + next]);
    if ((byte & 0xC0) != 0x80) return {0xFFFD, 1};
    point = (point << 6) | (byte & 0x3F);
  }
  return {point, length};
}

PlayerComputer decodeEntry(const Json& element) {
  PlayerComputer computer;
  computer.id = strict::text(element, "id");
  computer.name = strict::text(element, "name");
  computer.address = strict::text(element, "address");
  computer.platform = strict::text(element, "platform");
  computer.environment = strict::text(element, "environment");
  // An origin outside the RawCases table throws, and decode then gives up the whole list instead
  // of guessing an origin.
  const auto origin = fromRaw<ComputerOrigin>(strict::text(element, "origin"));
  if (!origin) throw platform::JsonError("unknown origin");
  computer.origin = *origin;
  // The optional ids may be absent, but one that is present must be text: null counts as present
  // and is an error, not as no id.
  for (auto [key, field] : {std::pair{"advertisedID", &computer.advertisedID},
                            std::pair{"verifiedDeviceID", &computer.verifiedDeviceID}}) {
    if (element.contains(key)) *field = strict::text(element, key);
  }
  computer.controlPort = static_cast<std::uint16_t>(strict::integer(element, "controlPort", 0, 65535));
  computer.enginePort = static_cast<std::uint16_t>(strict::integer(element, "enginePort", 0, 65535));
  computer.online = false;
  computer.hostState = "offline";
  return computer;
}

}  // namespace

std::optional<std::string> encode(const std::vector<PlayerComputer>& computers) {
  Json list = Json::array();
  for (const PlayerComputer& computer : computers) {
    if (computer.origin == ComputerOrigin::review) continue;
    Json entry{{"id", computer.id},
               {"name", computer.name},
               {"address", computer.address},
               {"platform", computer.platform},
               {"environment", computer.environment},
               {"origin", rawValue(computer.origin)},
               {"controlPort", computer.controlPort},
               {"enginePort", computer.enginePort}};
    // An absent id leaves its key out. Writing null instead would make decodeEntry reject the
    // entry, and with it the complete list.
    if (computer.advertisedID) entry["advertisedID"] = *computer.advertisedID;
    if (computer.verifiedDeviceID) entry["verifiedDeviceID"] = *computer.verifiedDeviceID;
    list.push_back(std::move(entry));
  }
  try {
    // dump() throws on text that is not valid UTF-8, so one such string in one entry means nothing
    // is encoded.
    return list.dump();
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::vector<PlayerComputer> decode(const std::optional<std::string>& data) {
  if (!data) return {};
  try {
    const Json list = platform::parseJson(*data);
    if (!list.is_array()) return {};
    std::vector<PlayerComputer> computers;
    for (const Json& element : list) {
      PlayerComputer computer = decodeEntry(element);
      if (computer.origin != ComputerOrigin::review) computers.push_back(std::move(computer));
    }
    return computers;
  } catch (const std::exception&) {
    // Entries decoded before the failing one are dropped with the vector, so a caller can't tell a
    // damaged store from an empty one.
    return {};
  }
}

std::string shownName(std::string_view name) {
  // The cut comes before the replacement, so the limit applies to the characters as received. The
  // loop below can only keep or shorten the text, as a space is one byte; that is why
  // prefix.size() is enough to reserve.
  const std::string prefix = platform::graphemePrefix(name, kNameGraphemes);
  std::string shown;
  shown.reserve(prefix.size());
  for (std::size_t index = 0; index < prefix.size();) {
    const auto [point, length] = codePoint(prefix, index);
    if (shownAsSpace(point))
      shown += ' ';
    else
      shown.append(prefix, index, length);
    index += length;
  }
  return shown;
}

std::vector<PlayerComputer> merge(const std::vector<core::ZYLDiscoveredHost>& hosts,
                                  std::vector<PlayerComputer> computers) {
  std::erase_if(computers, [](const PlayerComputer& computer) { return computer.origin == ComputerOrigin::review; });
  // Only the flag is cleared. An entry that no host matches keeps the hostState it came with.
  for (PlayerComputer& computer : computers) computer.online = false;
  for (const core::ZYLDiscoveredHost& host : hosts) {
    const auto platform = platformWord(host.operatingSystem);
    if (!platform || host.mode != "push" || host.id.empty() || host.id.size() > kLongestHostID) continue;
    // Both conditions matter: a manual entry with the same advertised id is never taken over. The
    // search also covers entries added earlier in this loop, so a host listed twice updates one
    // entry and the later values win.
    auto entry = std::find_if(computers.begin(), computers.end(), [&](const PlayerComputer& computer) {
      return computer.origin == ComputerOrigin::discovery && computer.advertisedID == host.id;
    });
    if (entry == computers.end()) {
      PlayerComputer created;
      created.id = platform::toUpper(platform::uuidV4Lower());
      created.environment = "PERSONAL";
      created.origin = ComputerOrigin::discovery;
      created.hostState = "offline";
      computers.push_back(std::move(created));
      // push_back may move the vector's storage and invalidate entry, so the iterator is taken
      // afresh from the end.
      entry = std::prev(computers.end());
    }
    // These fields follow the latest scan for new and known entries alike. The id, environment and
    // verifiedDeviceID of a known entry stay as they were.
    entry->name = shownName(host.name);
    entry->address = host.address;
    entry->platform = *platform;
    entry->advertisedID = host.id;
    entry->controlPort = host.controlPort;
    entry->enginePort = host.enginePort;
    entry->hostState = host.state;
    entry->online = true;
  }
  return computers;
}

bool validAddress(std::string_view address) {
  if (address.empty() || address.size() > 253) return false;
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t dot = address.find('.', start);
    // Empty pieces are kept, so a leading, trailing or double dot shows up as an empty piece and
    // is refused below: "a..b" gives "a", "" and "b".
    pieces.push_back(address.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  const bool numeric =
      std::all_of(address.begin(), address.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
  if (numeric) {
    if (pieces.size() != 4) return false;
    return std::all_of(pieces.begin(), pieces.end(), [](std::string_view piece) {
      if (piece.empty()) return false;
      unsigned value = 0;
      for (char digit : piece) {
        value = value * 10 + static_cast<unsigned>(digit - '0');
        // Checked after each digit, so a long run of digits stops before value can overflow: "256"
        // fails at 25 * 10 + 6.
        if (value > 255) return false;
      }
      return true;
    });
  }
  static const std::regex label("^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?$");
  return std::all_of(pieces.begin(), pieces.end(), [](std::string_view piece) {
    // The size is tested before the expression runs, so it sees at most 63 characters.
    return !piece.empty() && piece.size() < 64 && std::regex_match(piece.begin(), piece.end(), label);
  });
}

}  // namespace zyl::player::ComputerCatalog
