#pragma once
// Blocking whole-buffer I/O on the engine's media socket (the local end of
// the TLS bridge). Both block the calling thread; a read waits as long as
// the socket's own receive time-out allows, which the caller sets.
#include <cstdint>

#include "stream-core/protocol/byte_order.hpp"

namespace zyl::host {

// Writes every byte. A send that writes nothing or fails (a peer that went
// away included: no SIGPIPE) throws ZYLProtocolError::disconnected.
void sendAll(int socket, core::ByteView data);

// Exactly `count` bytes; below 1 gives nothing without reading. A read that
// ends the stream, fails or times out throws ZYLProtocolError::disconnected.
core::Bytes readExactly(int socket, std::int64_t count);

}  // namespace zyl::host
