/*
 * Turns the "ZCAP" record into bytes and back under one set of field rules. The constructor and
 * parse both pass their values through fieldsValid, so either way in yields an object that
 * encoded() can write and parse can read again. The presence of pcSlices decides version and
 * length together, and parse demands that same pairing.
 */
#include "stream-core/protocol/capability.hpp"

#include "stream-core/protocol/core_contract.hpp"

namespace zyl::core {
namespace {

// Magic 4, version 2, flags 2, video port 2, datagram 2, token 8 and audio port 2 make 22 bytes;
// the slice count adds 2.
constexpr std::size_t kVersion2Size = 22;
constexpr std::size_t kVersion3Size = 24;

// The checks the constructor and the parser share, in the parser's order.
bool fieldsValid(const ZYLCapability::Fields& fields) {
  // Both bits must be set; other bits, named or not, do not matter here.
  if (!fields.flags.contains(ZYLCapabilityFlags::udp | ZYLCapabilityFlags::separateAudioPort)) return false;
  if (fields.videoPort == 0 || fields.audioPort == 0) return false;
  if (fields.maximumDatagram < ZYLCapability::minimumDatagram || fields.maximumDatagram > ZYLCapability::maximumDatagramLimit) {
    return false;
  }
  if (fields.sessionToken == 0) return false;
  if (fields.pcSlices) {
    const std::uint16_t slices = *fields.pcSlices;
    if (slices != 1 && slices != 2 && slices != 4 && slices != 8 && slices != 16) return false;
  }
  return true;
}

}  // namespace

ZYLCapability::ZYLCapability(const Fields& fields)
    : version_(fields.pcSlices ? ZYLCoreContract::capability : ZYLCoreContract::tv_capability), fields_(fields) {
  if (!fieldsValid(fields)) throw ZYLProtocolError::invalidValue();
}

Bytes ZYLCapability::encoded() const {
  Bytes out;
  out.reserve(kVersion3Size);
  appendMagic(out, "ZCAP");
  appendU16(out, version_);
  appendU16(out, fields_.flags.rawValue);
  appendU16(out, fields_.videoPort);
  appendU16(out, fields_.maximumDatagram);
  appendU64(out, fields_.sessionToken);
  appendU16(out, fields_.audioPort);
  if (fields_.pcSlices) appendU16(out, *fields_.pcSlices);
  return out;
}

ZYLCapability ZYLCapability::parse(ByteView bytes) {
  // The length is settled before any read, so the fixed offsets below stay inside the buffer.
  if (bytes.size() != kVersion2Size && bytes.size() != kVersion3Size) throw ZYLProtocolError::invalidCapability();
  if (!hasMagic(bytes, "ZCAP")) throw ZYLProtocolError::invalidCapability();
  const std::uint16_t version = u16(bytes, 4);
  // Version and length must agree: 24 bytes that claim version 2 are refused.
  const bool version3 = version == ZYLCoreContract::capability && bytes.size() == kVersion3Size;
  const bool version2 = version == ZYLCoreContract::tv_capability && bytes.size() == kVersion2Size;
  if (!version3 && !version2) throw ZYLProtocolError::invalidCapability();

  Fields fields;
  fields.flags = ZYLCapabilityFlags{u16(bytes, 6)};
  fields.videoPort = u16(bytes, 8);
  fields.maximumDatagram = u16(bytes, 10);
  fields.sessionToken = u64(bytes, 12);
  fields.audioPort = u16(bytes, 20);
  if (version3) fields.pcSlices = u16(bytes, 22);
  if (!fieldsValid(fields)) throw ZYLProtocolError::invalidCapability();
  // The private constructor does not validate, so the check above must stay ahead of it.
  return ZYLCapability(version, fields);
}

int ZYLCapability::maximumAudioChannels() const {
  // The larger layout is tested first, so a player that sets both flags gets 8.
  if (fields_.flags.contains(ZYLCapabilityFlags::audio71)) return 8;
  if (fields_.flags.contains(ZYLCapabilityFlags::audio51)) return 6;
  return 2;
}

}  // namespace zyl::core
