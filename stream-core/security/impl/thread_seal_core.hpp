#pragma once
// The sealing context of the calling thread, so that the stateless sealer and
// opener reuse one AES-GCM context (and its key schedule) per receive loop
// instead of making one per datagram.
#include <cstdint>
#include <span>

#include "stream-core/security/media_seal_core.hpp"

namespace zyl::core::impl {

// This thread's core, keyed with `key` (re-keyed only when the key changes).
// Throws AESGCMError::incorrectKeySize unless the key has 16 bytes.
MediaSealCore& threadSealCore(std::span<const std::uint8_t> key);

}  // namespace zyl::core::impl
