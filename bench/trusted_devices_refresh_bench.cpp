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
#include "smart-client/bridge/smart_json.hpp"
#include "stream-host/secure-control/desktop_permission_files.hpp"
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
  // One real pairing, then its record file written for 511 more hosts (a
  // pairing reads every record, so 512 of them would take minutes).
  const host::ZYLLocalRecord first = test::trustHost(*store, "host-0", hexKey(0), 3);
  const std::string prefix = "local-player-" + store->key() + "-";
  for (unsigned index = 1; index < host::ZYLLocalStore::kRecordLimit; ++index) {
    host::ZYLLocalRecord copy = first;
    copy.id = "host-" + std::to_string(index);
    copy.key = hexKey(index);
    host::DesktopPermissionFiles::write(smart::ZYLSmartJSON::written(copy.json()), prefix + copy.key + ".json",
                                        store->root());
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
