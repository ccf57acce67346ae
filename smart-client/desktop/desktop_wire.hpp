#pragma once
// DesktopWire: the JSON vocabulary of desktop sessions between a player and a
// host. This header holds the shared layer every validator is built from: the
// failure, the size limits, the strict readers, the version header, the
// scopes object, the source description, the command envelope and the nonce.
// A document is one JSON object; its key set must equal the expected set and
// every value must have the expected type, length and range. Numbers and
// booleans never stand in for each other.
//
// Everything is stateless (the key sets are built once, safely under
// concurrent first use) and may be called from any thread. Readers and
// validators never change their input; every rejection throws Failure, except
// the JSON reader's and writer's own platform::JsonError, which pass through.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::smart::DesktopWire {

using Json = platform::Json;
using KeySet = std::set<std::string, std::less<>>;

// The two answers a peer gets: a malformed document ("invalid_request") or a
// well-formed one asking for what this side does not speak ("unsupported").
class Failure : public std::exception {
 public:
  enum class Case { invalid, unsupported };

  static Failure invalid() { return Failure(Case::invalid); }
  static Failure unsupported() { return Failure(Case::unsupported); }

  Case kind() const { return kind_; }
  // The word the failure is reported by.
  const char* what() const noexcept override;

  friend bool operator==(const Failure& a, const Failure& b) { return a.kind_ == b.kind_; }

 private:
  explicit Failure(Case kind) : kind_(kind) {}
  Case kind_;
};

// Largest desktop control document (commands, replies, leases), in bytes.
inline constexpr std::size_t limit = 16'384;
// Largest document exchanged with the smart engine core, and the ceiling of
// every `maximum` below.
inline constexpr std::size_t rtcLimit = 2'097'152;

// Scope mask bits.
inline constexpr std::uint16_t kVideoScope = 1;
inline constexpr std::uint16_t kAudioScope = 2;
inline constexpr std::uint16_t kInputScope = 4;

// The products of player and host documents.
inline constexpr std::string_view kReceiverProduct = "ZYL Stream Receiver";
inline constexpr std::string_view kHostProduct = "ZYL Stream Host";

// {"video", "audio", "input"}: the key set of every scopes object.
const KeySet& scopes();

// Readers. A missing key, null or a value of another JSON type is invalid.
// invalid unless the document's key set equals `allowed`.
void keys(const Json& document, const KeySet& allowed);
// A finite, integral JSON number (not a boolean) within [low, high]; 5.0 reads as 5.
std::int64_t integer(const Json& document, std::string_view key, std::int64_t low, std::int64_t high);
// Text of at most `maximum` UTF-8 bytes, non-empty unless `empty`, without a
// control character (below U+0020 or U+007F; U+0085 passes).
std::string text(const Json& document, std::string_view key, std::size_t maximum, bool empty = false);
// Exactly 32 lower-case hex digits, or the empty text when `empty`.
std::string id(const Json& document, std::string_view key, bool empty = false);
bool boolean(const Json& document, std::string_view key);
const Json& dictionary(const Json& document, std::string_view key);

// A document from received bytes: `maximum` above rtcLimit, no bytes or more
// than `maximum` and a top-level array are invalid; malformed text and a bare
// top-level scalar are the reader's JsonError.
Json object(std::string_view bytes, std::size_t maximum);
// Compact, keys of every object sorted. `maximum` above rtcLimit or a longer
// result is invalid; NaN, infinity and text that is not UTF-8 are the
// writer's JsonError.
std::string encode(const Json& document, std::size_t maximum);

// The version header, checked in this order: "product" text of 1..128 bytes
// (invalid) equal to `product` (unsupported); "protocolVersion" 0..65535
// (invalid) equal to the control revision (unsupported); "desktopVersion"
// likewise against the desktop revision.
void version(const Json& document, std::string_view product);
// The scope mask of a scopes object: the exact key set (invalid); "video" a
// boolean (invalid) equal to `granted` (unsupported); "audio" a boolean, true
// only when granted (unsupported); "input" a boolean, true only when granted
// and `allowedExtras` holds kInputScope (unsupported).
std::uint16_t scope(const Json& scopes, bool granted, std::uint16_t allowedExtras);
// A source description: the nine keys (invalid); "id" text (invalid) equal
// to "default" (unsupported); then every other member's rule (invalid).
void source(const Json& source);

// A fresh random version-4 UUID as 32 lower-case hex digits.
std::string nonce();
// {"product": player product, "protocolVersion", "desktopVersion" (the
// engine's revisions, read at each call), "command", "receiverId"}.
Json envelope(std::string_view command, std::string_view receiverID);

}  // namespace zyl::smart::DesktopWire
