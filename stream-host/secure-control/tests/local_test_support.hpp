#pragma once
// Shared pieces of the local access tests: keys, valid record objects to
// mutate, stores in a temporary folder, and the code word of a failure.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/json.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::test {

using platform::Json;

// The word of what `step` throws, "" when it does not throw.
std::string failureOf(const std::function<void()>& step);

// A 64-digit key or 32-digit identifier made of one repeated hex digit.
inline std::string key64(char digit) { return std::string(64, digit); }
inline std::string hex32(char digit) { return std::string(32, digit); }

// A valid external record object: a host's record about player "player-1"
// (key 'b'), inputs 3 of 7, epoch "e".
Json recordObject();
host::ZYLLocalRecord record(const Json& changes = Json::object());

unsigned modeOf(const std::filesystem::path& path);
std::string contents(const std::filesystem::path& path);
// Every name in `folder`, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// A host store ("host-1", key 'a') and a player store ("player-1", key 'b')
// sharing one folder inside a temporary folder.
struct LocalStores {
  TempFolder folder;
  std::filesystem::path root = folder.path() / "Desktop";
  host::ZYLLocalStore host{"host-1", key64('a'), "host", root};
  host::ZYLLocalStore player{"player-1", key64('b'), "player", root};

  // The name of one of a store's files: "local-<role>-<key>-" + rest.
  static std::string name(const host::ZYLLocalStore& store, const std::string& rest) {
    return "local-" + store.role() + "-" + store.key() + "-" + rest;
  }
};

}  // namespace zyl::test
