// The local desktop permission's answer inside its proof window, which the
// stream receiver asks for every datagram, beside its floor: one bare mutex
// lock and one monotonic clock read. Run with 1 and 8 threads asking one
// shared permission at once.
#include <mutex>
#include <string_view>

#include <benchmark/benchmark.h>

#include "platform/clock.hpp"
#include "stream-core/desktop-session/local_desktop_permission.hpp"

namespace {

using namespace zyl::core;

// A store that always holds the pair; it is read once per window only.
class HeldPair final : public ZYLLocalPairingTrust {
 public:
  explicit HeldPair(ZYLLocalTrustRecord record) : record_(std::move(record)) {}
  ZYLLocalBinding localBinding(std::string_view, ZYLLocalRole) override {
    return {record_.epoch, record_.key, record_};
  }
  void storeLocal(const ZYLLocalTrustRecord&, std::string_view, const ZYLLocalBinding&, std::stop_token) override {}
  void revokeLocal(const ZYLLocalTrustRecord&) override {}

 private:
  ZYLLocalTrustRecord record_;
};

ZYLLocalTrustRecord pairRecord() {
  ZYLLocalTrustRecord record;
  record.id = "host";
  record.key = std::string(64, 'a');
  record.localRole = ZYLLocalRole::player;
  record.pairID = std::string(32, 'b');
  record.revision = std::string(32, 'c');
  record.remoteRevision = std::string(32, 'd');
  record.epoch = "initial";
  return record;
}

ZYLLocalDesktopPairPermission& sharedPermission() {
  static const auto permission =
      ZYLLocalDesktopPairPermission::create(std::make_shared<HeldPair>(pairRecord()), pairRecord());
  return *permission;
}

void BM_PermitsInsideWindow(benchmark::State& state) {
  auto& permission = sharedPermission();
  for (auto _ : state) benchmark::DoNotOptimize(permission.permits());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PermitsInsideWindow)->Threads(1)->Threads(8)->UseRealTime();

std::mutex& sharedMutex() {
  static std::mutex mutex;
  return mutex;
}

void BM_BareLockAndClock(benchmark::State& state) {
  auto& mutex = sharedMutex();
  for (auto _ : state) {
    std::lock_guard lock(mutex);
    benchmark::DoNotOptimize(zyl::platform::monotonicNow());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareLockAndClock)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
