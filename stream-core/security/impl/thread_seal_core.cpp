#include "stream-core/security/impl/thread_seal_core.hpp"

#include <optional>

namespace zyl::core::impl {

MediaSealCore& threadSealCore(std::span<const std::uint8_t> key) {
  // Lives until the thread ends; the core wipes its key then.
  thread_local std::optional<MediaSealCore> core;
  if (!core) {
    core.emplace(key);
  } else if (!core->holdsKey(key)) {
    core->rekey(key);
  }
  return *core;
}

}  // namespace zyl::core::impl
