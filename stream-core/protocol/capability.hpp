#pragma once
// The player's stream capability ("ZCAP"): its UDP ports, largest datagram,
// session token and feature flags. The packetizer obeys it. A plain value;
// every operation is pure and callable from any thread.
#include <cstdint>
#include <optional>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

// Option set over the 16-bit flags word; bits without a name are kept.
struct ZYLCapabilityFlags {
  std::uint16_t rawValue = 0;

  static const ZYLCapabilityFlags audio;
  static const ZYLCapabilityFlags udp;                // required
  static const ZYLCapabilityFlags separateAudioPort;  // required
  static const ZYLCapabilityFlags hevc;
  static const ZYLCapabilityFlags localCursor;
  static const ZYLCapabilityFlags audio51;
  static const ZYLCapabilityFlags audio71;
  static const ZYLCapabilityFlags noAVC;
  static const ZYLCapabilityFlags av1;
  static const ZYLCapabilityFlags hevcHDR;
  static const ZYLCapabilityFlags av1HDR;
  static const ZYLCapabilityFlags extendedGamepad;
  static const ZYLCapabilityFlags forwardErrorCorrection;
  static const ZYLCapabilityFlags avc444;

  constexpr bool contains(ZYLCapabilityFlags other) const { return (rawValue & other.rawValue) == other.rawValue; }
  friend constexpr ZYLCapabilityFlags operator|(ZYLCapabilityFlags a, ZYLCapabilityFlags b) {
    return {static_cast<std::uint16_t>(a.rawValue | b.rawValue)};
  }
  friend constexpr bool operator==(ZYLCapabilityFlags, ZYLCapabilityFlags) = default;
};

inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::audio{0x0001};
inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::udp{0x0002};
inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::separateAudioPort{0x0004};
inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::hevc{0x0008};
inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::localCursor{0x0010};
inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::audio51{0x0020};
inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::audio71{0x0040};
inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::noAVC{0x0080};
inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::av1{0x0100};
inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::hevcHDR{0x0200};
inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::av1HDR{0x0400};
inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::extendedGamepad{0x0800};
inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::forwardErrorCorrection{0x1000};
inline constexpr ZYLCapabilityFlags ZYLCapabilityFlags::avc444{0x2000};

// Made only through the validating constructor or parse, so every instance
// encodes to bytes that parse accepts.
class ZYLCapability {
 public:
  static constexpr std::uint16_t minimumDatagram = 576;
  static constexpr std::uint16_t maximumDatagramLimit = 1400;

  struct Fields {
    ZYLCapabilityFlags flags{};
    std::uint16_t videoPort = 0;
    std::uint16_t audioPort = 0;
    std::uint16_t maximumDatagram = 0;
    std::uint64_t sessionToken = 0;
    std::optional<std::uint16_t> pcSlices{};  // present makes version 3, absent version 2
  };

  // Throws ZYLProtocolError::invalidValue for values that parse would refuse.
  explicit ZYLCapability(const Fields& fields);

  // 22 bytes for version 2, 24 for version 3.
  Bytes encoded() const;
  // Throws ZYLProtocolError::invalidCapability.
  static ZYLCapability parse(ByteView bytes);

  std::uint16_t version() const { return version_; }
  ZYLCapabilityFlags flags() const { return fields_.flags; }
  std::uint16_t videoPort() const { return fields_.videoPort; }
  std::uint16_t audioPort() const { return fields_.audioPort; }
  std::uint16_t maximumDatagram() const { return fields_.maximumDatagram; }
  std::uint64_t sessionToken() const { return fields_.sessionToken; }
  std::optional<std::uint16_t> pcSlices() const { return fields_.pcSlices; }
  // 8 with 7.1 audio, else 6 with 5.1, else 2.
  int maximumAudioChannels() const;

  friend bool operator==(const ZYLCapability& a, const ZYLCapability& b) {
    return a.version_ == b.version_ && a.fields_.flags == b.fields_.flags && a.fields_.videoPort == b.fields_.videoPort &&
           a.fields_.audioPort == b.fields_.audioPort && a.fields_.maximumDatagram == b.fields_.maximumDatagram &&
           a.fields_.sessionToken == b.fields_.sessionToken && a.fields_.pcSlices == b.fields_.pcSlices;
  }

 private:
  ZYLCapability(std::uint16_t version, const Fields& fields) : version_(version), fields_(fields) {}
  std::uint16_t version_;
  Fields fields_;
};

}  // namespace zyl::core
