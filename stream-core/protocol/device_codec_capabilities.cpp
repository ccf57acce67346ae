#include "stream-core/protocol/device_codec_capabilities.hpp"

#include <mutex>

namespace zyl::core {
namespace {

struct Published {
  std::mutex mutex;
  std::optional<ZYLDeviceCodecCapabilities::Snapshot> snapshot;
};

Published& published() {
  static Published instance;
  return instance;
}

}  // namespace

std::optional<ZYLDeviceCodecCapabilities::Snapshot> ZYLDeviceCodecCapabilities::snapshot() {
  auto& state = published();
  std::lock_guard guard(state.mutex);
  return state.snapshot;
}

void ZYLDeviceCodecCapabilities::publish(std::optional<Snapshot> snapshot) {
  auto& state = published();
  std::lock_guard guard(state.mutex);
  state.snapshot = std::move(snapshot);
}

}  // namespace zyl::core
