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

std::vector<ZYLDeviceCodecResult> ZYLDeviceCodecCapabilities::results(const ZYLDeviceCodecProfile& profile) {
  std::vector<ZYLDeviceCodecResult> rows;
  const auto published = snapshot();
  if (!published) return rows;
  const auto decodeForm = profile.decoderProfile();
  for (const auto& row : published->rows) {
    if (row.rtpH264High) continue;
    if (row.profile == (row.operation == "Decode" ? decodeForm : profile)) rows.push_back(row);
  }
  return rows;
}

void ZYLDeviceCodecCapabilities::publish(std::optional<Snapshot> snapshot) {
  auto& state = published();
  std::lock_guard guard(state.mutex);
  state.snapshot = std::move(snapshot);
}

}  // namespace zyl::core
