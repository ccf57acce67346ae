#include "stream-host/desktop/extension_wire.hpp"

#include <charconv>

#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::host::ExtensionWire {
namespace {

using platform::Json;
namespace DesktopWire = smart::DesktopWire;

constexpr std::array<std::uint8_t, 4> kMagic{'Z', 'E', 'Q', '1'};
constexpr std::uint16_t kVersion = 2;
constexpr std::size_t kTextLimit = 128;
constexpr std::size_t kDecimalDigits = 20;
constexpr std::int64_t kCapabilityVersion = 2;

[[noreturn]] void invalid() { throw DesktopWire::Failure::invalid(); }
[[noreturn]] void unsupported() { throw DesktopWire::Failure::unsupported(); }

void validate(const Header& header) {
  const bool known = header.kind == kControlRequest || header.kind == kControlReply || header.kind == kInputRequest ||
                     header.kind == kInputReply || header.kind == kEmpty;
  if (!known || header.size > maximumPayload || header.sequence == 0 || (header.size == 0 && header.kind != kEmpty) ||
      header.flags != 0)
    invalid();
}

template <typename Integer>
void put(std::uint8_t* at, Integer value) {
  for (std::size_t i = 0; i < sizeof(Integer); ++i)
    at[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(Integer) - 1 - i)));
}

template <typename Integer>
Integer get(const std::uint8_t* at) {
  Integer value = 0;
  for (std::size_t i = 0; i < sizeof(Integer); ++i) value = static_cast<Integer>((value << 8) | at[i]);
  return value;
}

std::string fixedText(const Json& document, std::string_view key, std::string_view expected) {
  auto text = DesktopWire::text(document, key, kTextLimit);
  if (text != expected) unsupported();
  return text;
}

}  // namespace

std::array<std::uint8_t, Header::kSize> Header::encoded() const {
  validate(*this);
  std::array<std::uint8_t, kSize> bytes{};
  std::copy(kMagic.begin(), kMagic.end(), bytes.begin());
  put(bytes.data() + 4, kVersion);
  put(bytes.data() + 6, kind);
  put(bytes.data() + 8, size);
  put(bytes.data() + 12, flags);
  put(bytes.data() + 16, sequence);
  return bytes;
}

Header Header::decode(platform::ByteView bytes) {
  if (bytes.size() != kSize || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) invalid();
  if (get<std::uint16_t>(bytes.data() + 4) != kVersion) unsupported();
  const Header header{get<std::uint16_t>(bytes.data() + 6), get<std::uint32_t>(bytes.data() + 8),
                      get<std::uint32_t>(bytes.data() + 12), get<std::uint64_t>(bytes.data() + 16)};
  validate(header);
  return header;
}

std::string encode(const Json& document) { return DesktopWire::encode(document, maximumPayload); }

Json object(std::string_view payload) { return DesktopWire::object(payload, maximumPayload); }

std::uint64_t decimal(const Json& document, std::string_view key) {
  const auto text = DesktopWire::text(document, key, kDecimalDigits);
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Only the canonical rendering: no sign, no leading zero, nothing after.
  if (error != std::errc() || end != text.data() + text.size() || std::to_string(number) != text) invalid();
  return number;
}

void binding(const Json& document) {
  static const DesktopWire::KeySet kKeys{
      "product", "capabilityVersion", "receiverId", "sessionId", "authorizationGeneration", "channel", "producer"};
  DesktopWire::keys(document, kKeys);
  fixedText(document, "product", "ZYLStreamDesktop");
  if (DesktopWire::integer(document, "capabilityVersion", 0, 65'535) != kCapabilityVersion) unsupported();
  DesktopWire::text(document, "receiverId", kTextLimit);
  DesktopWire::id(document, "sessionId");
  DesktopWire::id(document, "authorizationGeneration");
  const auto channel = DesktopWire::text(document, "channel", kTextLimit);
  const auto producer = DesktopWire::text(document, "producer", kTextLimit);
  if (channel != "control" || producer != "user") unsupported();
}

Offer extensions(const Json& offer) {
  DesktopWire::version(offer, DesktopWire::kHostProduct);
  DesktopWire::KeySet allowed{"product",           "protocolVersion", "desktopVersion",  "status",           "hostId",
                              "capabilityVersion", "capabilityPort",  "availableScopes", "gamepadAvailable", "limits"};
  if (offer.contains("captureStats")) {
    DesktopWire::boolean(offer, "captureStats");
    allowed.insert("captureStats");
  }
  DesktopWire::keys(offer, allowed);
  fixedText(offer, "status", "ok");
  if (DesktopWire::integer(offer, "capabilityVersion", 0, 65'535) != kCapabilityVersion) unsupported();
  DesktopWire::text(offer, "hostId", kTextLimit);
  const auto port = static_cast<std::uint16_t>(DesktopWire::integer(offer, "capabilityPort", 0, 65'535));
  const auto scopes =
      DesktopWire::scope(DesktopWire::dictionary(offer, "availableScopes"), true, DesktopWire::kInputScope);
  const bool input = (scopes & DesktopWire::kInputScope) != 0;
  if ((port != 0) != input) invalid();

  const Json& limits = DesktopWire::dictionary(offer, "limits");
  DesktopWire::keys(limits, {"frameBytes", "normalDesktopOnly"});
  if (DesktopWire::integer(limits, "frameBytes", 0, 65'536) != static_cast<std::int64_t>(maximumPayload) ||
      !DesktopWire::boolean(limits, "normalDesktopOnly"))
    unsupported();

  const bool gamepad = DesktopWire::boolean(offer, "gamepadAvailable");
  if (gamepad && !input) invalid();
  return {port, static_cast<std::uint16_t>(scopes & DesktopWire::kInputScope), gamepad};
}

}  // namespace zyl::host::ExtensionWire
