#pragma once
// The helper's run settings: set once from the command line before any
// other work, read by everything after it. The helper is single-threaded.
#include <filesystem>
#include <string>

namespace zyl::updates {

struct Settings {
  std::filesystem::path cache;  // the cache folder; every file below lives in it
  std::string platform;         // the operating-system word ("linux")
  std::string architecture;     // the architecture word ("amd64")
  std::string installed;        // the installed version, three numbers joined by dots
};

const Settings& settings();
// Stores the settings for the rest of the run.
void configure(Settings values);

// True once the cache folder exists with mode 0700; only then is a failure
// recorded in state.tsv.
bool cacheReady();
void markCacheReady();

}  // namespace zyl::updates
