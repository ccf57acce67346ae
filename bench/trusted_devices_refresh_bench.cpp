// One refresh of the trusted devices window over a player store holding the
// most records a store may hold (512): the store read and the pending read
// off the main queue, then the state applied on it.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "platform/main_queue.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-player/records/tests/support/player_pair.hpp"
#include "stream-player/shell/rules/trusted_devices.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace zyl;

std::string hexKey(unsigned number) {
  char text[65];
  std::snprintf(text, sizeof text, "%064x", number + 0x1000);
  return text;
}

void BM_RefreshOf512Records(benchmark::State& state) {
  platform::TestMainQueue mainQueue;
  test::TempFolder folder;
  auto store = std::make_shared<host::ZYLLocalStore>("player-1", std::string(64, 'b'), "player",
                                                     folder.path() / "Desktop");
  for (unsigned index = 0; index < host::ZYLLocalStore::kRecordLimit; ++index) {
    test::trustHost(*store, "host-" + std::to_string(index), hexKey(index), 3);
  }
  auto access = std::make_shared<host::ZYLLocalAccess>(store);
  player::TrustedDevicesWorld world;
  world.access = access;
  const auto devices = player::TrustedDevices::create(std::move(world));
  if (devices->state().records.size() != host::ZYLLocalStore::kRecordLimit) state.SkipWithError("records missing");
  for (auto _ : state) {
    devices->refresh();
    while (!devices->settled()) {
      if (mainQueue.runPending() == 0) std::this_thread::yield();
    }
    mainQueue.runPending();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(devices->state().records.size()));
}
BENCHMARK(BM_RefreshOf512Records)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
