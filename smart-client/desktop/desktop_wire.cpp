/*
 * Reads and checks the JSON of desktop sessions strictly, throwing at the first rule broken. The
 * typed readers fetch their value through member(), and version, scope and source are sequences of
 * those readers, so the order of their steps decides whether a peer is told invalid_request or
 * unsupported. object() and encode() are the passage from and to bytes, both capped by rtcLimit.
 * Nothing is kept between calls except constant function-local statics.
 */
#include "smart-client/desktop/desktop_wire.hpp"

#include <algorithm>
#include <cmath>

#include "platform/secure_random.hpp"
#include "smart-bridge/protocol/zyl_mac.h"
#include "smart-client/bridge/smart_json.hpp"

namespace zyl::smart::DesktopWire {

namespace {

[[noreturn]] void invalid() { throw Failure::invalid(); }
[[noreturn]] void unsupported() { throw Failure::unsupported(); }

// The member under `key`; a missing member reads as null, which no reader takes.
const Json& member(const Json& document, std::string_view key) {
  // Static because a reference to it is returned; the other return refers into the document
  // itself, so a caller must keep that document alive while it uses the result.
  static const Json absent;
  if (!document.is_object()) return absent;
  const auto found = document.find(key);
  return found == document.end() ? absent : *found;
}

bool hasControlCharacter(std::string_view text) {
  // Valid UTF-8 never uses bytes below 0x80 inside a multi-byte scalar, so the
  // control scalars are exactly these bytes.
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and compare below 0x20, rejecting
    // every non-ASCII name; the cast prevents that.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// True for empty text as well, so id() checks the length of 32 before asking.
bool isLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

const char* Failure::what() const noexcept { return kind_ == Case::invalid ? "invalid_request" : "unsupported"; }

const KeySet& scopes() {
  static const KeySet names{"video", "audio", "input"};
  return names;
}

void keys(const Json& document, const KeySet& allowed) {
  // Keys within an object are unique, so equal size plus every key being allowed proves the sets
  // equal. A missing key fails here by count, a swapped one in the loop below.
  if (!document.is_object() || document.size() != allowed.size()) invalid();
  for (const auto& item : document.items())
    if (!allowed.contains(item.key())) invalid();
}

std::int64_t integer(const Json& document, std::string_view key, std::int64_t low, std::int64_t high) {
  const Json& value = member(document, key);
  // is_number_integer() also holds for unsigned values, which are left to the next branch because
  // a large one would not fit std::int64_t.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    const auto number = value.get<std::int64_t>();
    if (number < low || number > high) invalid();
    return number;
  }
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // The signs are tested before the casts because a negative bound would wrap to a huge unsigned
    // number. With low -1048576, a value of 5 skips the lower test and passes. What remains is at
    // most high, so the cast back loses nothing.
    if (high < 0 || number > static_cast<std::uint64_t>(high) ||
        (low > 0 && number < static_cast<std::uint64_t>(low)))
      invalid();
    return static_cast<std::int64_t>(number);
  }
  if (!value.is_number_float()) invalid();
  const double number = value.get<double>();
  // 5.5 truncates to 5 and is rejected, while 5.0 goes on; NaN and infinity stop at isfinite.
  if (!std::isfinite(number) || std::trunc(number) != number) invalid();
  // Range-checked as a double first: 2^63 (INT64_MAX as a double) does not
  // fit, and casting it would be undefined.
  constexpr double kTwoTo63 = 9'223'372'036'854'775'808.0;
  if (number < -kTwoTo63 || number >= kTwoTo63) invalid();
  const auto whole = static_cast<std::int64_t>(number);
  if (whole < low || whole > high) invalid();
  return whole;
}

std::string text(const Json& document, std::string_view key, std::size_t maximum, bool empty) {
  const Json& value = member(document, key);
  if (!value.is_string()) invalid();
  const auto& content = value.get_ref<const std::string&>();
  if ((content.empty() && !empty) || content.size() > maximum || hasControlCharacter(content)) invalid();
  return content;
}

std::string id(const Json& document, std::string_view key, bool empty) {
  const Json& value = member(document, key);
  if (!value.is_string()) invalid();
  const auto& content = value.get_ref<const std::string&>();
  // The permitted empty text must leave here, since the length test below would reject it.
  if (empty && content.empty()) return content;
  if (content.size() != 32 || !isLowerHex(content)) invalid();
  return content;
}

bool boolean(const Json& document, std::string_view key) {
  const Json& value = member(document, key);
  if (!value.is_boolean()) invalid();
  return value.get<bool>();
}

const Json& dictionary(const Json& document, std::string_view key) {
  const Json& value = member(document, key);
  if (!value.is_object()) invalid();
  return value;
}

Json object(std::string_view bytes, std::size_t maximum) {
  // The size is checked before parsing, so oversized input costs no parse.
  if (maximum > rtcLimit || bytes.empty() || bytes.size() > maximum) invalid();
  Json value = platform::parseJson(bytes);
  if (value.is_array()) invalid();
  // The platform's reader takes any value; a bare scalar is a syntax error here.
  if (!value.is_object()) throw platform::JsonError("top level is neither an object nor an array");
  return value;
}

std::string encode(const Json& document, std::size_t maximum) {
  if (maximum > rtcLimit) invalid();
  std::string bytes = ZYLSmartJSON::written(document);
  // The length is known only once the whole text is written, so an oversized document is built in
  // full and then dropped.
  if (bytes.size() > maximum) invalid();
  return bytes;
}

void version(const Json& document, std::string_view product) {
  // A value the reader cannot accept is invalid, and a readable one that differs is unsupported:
  // 70000 as a revision fails inside integer(), another number up to 65535 fails the comparison.
  if (text(document, "product", 128) != product) unsupported();
  if (integer(document, "protocolVersion", 0, 65535) != zyl_apple_control_revision()) unsupported();
  if (integer(document, "desktopVersion", 0, 65535) != zyl_apple_desktop_revision()) unsupported();
}

std::uint16_t scope(const Json& scopesObject, bool granted, std::uint16_t allowedExtras) {
  keys(scopesObject, scopes());
  // Without a grant the only accepted object has all three flags false and yields mask 0. With a
  // grant and input allowed, three true flags give 1 | 2 | 4 = 7.
  if (boolean(scopesObject, "video") != granted) unsupported();
  std::uint16_t mask = granted ? kVideoScope : 0;
  if (boolean(scopesObject, "audio")) {
    if (!granted) unsupported();
    mask |= kAudioScope;
  }
  if (boolean(scopesObject, "input")) {
    if (!granted || (allowedExtras & kInputScope) == 0) unsupported();
    mask |= kInputScope;
  }
  return mask;
}

void source(const Json& sourceObject) {
  static const KeySet sourceKeys{"id", "generation", "name", "x", "y", "width", "height", "dpi", "rotation"};
  keys(sourceObject, sourceKeys);
  // Another id is reported before the remaining members are read, so it gives unsupported even if
  // the width is bad too. The readers below are called for their throw alone and their results are
  // dropped.
  if (text(sourceObject, "id", 128) != "default") unsupported();
  id(sourceObject, "generation");
  text(sourceObject, "name", 256);
  integer(sourceObject, "x", -1'048'576, 1'048'576);
  integer(sourceObject, "y", -1'048'576, 1'048'576);
  integer(sourceObject, "width", 1, 16'384);
  integer(sourceObject, "height", 1, 16'384);
  integer(sourceObject, "dpi", 48, 768);
  // The range alone would let 45 through; the remainder leaves 0, 90, 180 and 270.
  if (integer(sourceObject, "rotation", 0, 270) % 90 != 0) invalid();
}

std::string nonce() { return platform::randomHex32(); }

// Takes both texts as given, without a length or character check; callers add the members their
// command needs.
Json envelope(std::string_view command, std::string_view receiverID) {
  return Json{{"product", kReceiverProduct},
              {"protocolVersion", zyl_apple_control_revision()},
              {"desktopVersion", zyl_apple_desktop_revision()},
              {"command", command},
              {"receiverId", receiverID}};
}

}  // namespace zyl::smart::DesktopWire
