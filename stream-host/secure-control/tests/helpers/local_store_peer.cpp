// A second process for the local store tests: runs steps against a store
// opened on the given folder.
//   epoch                    prints "ok <epoch>" or "error <code>"
//   hold RELEASE             from now on, each write's change notification
//                            (sent under the store lock) prints "held" and
//                            waits until the file RELEASE exists
//   accept RECORD BINDING    accepts RECORD (external JSON text) with the
//                            expected binding; prints "ok <revision>" or
//                            "error <code>"
//   revoke KEY               revokes the current record of peer KEY; prints
//                            "ok <revision>" or "error <code>"
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/notification_center.hpp"
#include "stream-host/secure-control/local_store.hpp"

namespace {

using zyl::host::ZYLLocalRecord;
using zyl::host::ZYLLocalStore;

template <typename Step>
void report(Step&& step) {
  try {
    const std::string result = step();
    std::cout << "ok " << result << std::endl;
  } catch (const std::exception& error) {
    std::cout << "error " << error.what() << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: local_store_peer ROOT ID KEY ROLE STEP...\n";
    return 2;
  }
  ZYLLocalStore store(argv[2], argv[3], argv[4], std::filesystem::path(argv[1]));
  zyl::platform::NotificationCenter::Token holding;
  for (int i = 5; i < argc; ++i) {
    const std::string step = argv[i];
    if (step == "epoch") {
      report([&] { return store.epoch(); });
    } else if (step == "hold" && i + 1 < argc) {
      const std::filesystem::path release = argv[++i];
      holding = zyl::platform::NotificationCenter::defaultCenter().addObserver(
          std::string(ZYLLocalStore::willChange), [release](const std::string&, const zyl::platform::UserInfo&) {
            std::cout << "held" << std::endl;
            while (!std::filesystem::exists(release)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          });
    } else if (step == "accept" && i + 2 < argc) {
      const std::string record = argv[++i];
      const std::string binding = argv[++i];
      report([&] { return store.accept(ZYLLocalRecord::parse(zyl::platform::parseJson(record)), binding).revision; });
    } else if (step == "revoke" && i + 1 < argc) {
      const std::string key = argv[++i];
      report([&] {
        const auto record = store.find(key);
        if (!record) throw std::runtime_error("not_found");
        return store.policy(*record, record->autoJoin, 0, true).revision;
      });
    } else {
      return 2;
    }
  }
  return 0;
}
