#include "stream-host/profile/capability.hpp"

#include "stream-host/profile/protocol_error.hpp"

namespace zyl::host {

ZYLCapability ZYLCapability::parse(core::ByteView bytes) {
  // The core's reader makes exactly the host's checks; only the error differs.
  try {
    const core::ZYLCapability parsed = core::ZYLCapability::parse(bytes);
    return ZYLCapability{parsed.version(),          parsed.flags().rawValue, parsed.videoPort(),
                         parsed.audioPort(),        parsed.maximumDatagram(), parsed.sessionToken(),
                         parsed.pcSlices().value_or(1)};
  } catch (const core::ZYLProtocolError&) {
    throw ZYLProtocolError::invalidCapability();
  }
}

}  // namespace zyl::host
