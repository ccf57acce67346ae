#pragma once
// What the installation tests share: an installed tree signed for a
// version, a cache holding a verified package of 1.4.0 and its ready.tsv,
// and the helper's test variant run as a real process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_folder.hpp"
#include "update-helper/application_check.hpp"
#include "update-helper/digest.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/tests/support/helper_process.hpp"
#include "update-helper/tests/support/package_fixtures.hpp"
#include "update-helper/tools/package_builder.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates::test {

namespace fs = std::filesystem;

inline constexpr const char* kTestOrigin = "https://localhost:8443";

inline std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void put(const fs::path& path, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  fs::permissions(path, mode);
}

// Hands everything at and below `path` to "nobody" (when the test is root).
inline void giveToNobody(const fs::path& path) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::lchown(path.c_str(), nobodyUser(), nobodyGroup()), 0) << path;
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const auto& entry : fs::recursive_directory_iterator(path))
    ASSERT_EQ(::lchown(entry.path().c_str(), nobodyUser(), nobodyGroup()), 0) << entry.path();
}

// The version a tree's bundle.tsv names, "" when none.
inline std::string treeVersion(const fs::path& tree) {
  try {
    return fields(contents(tree / kBundleRecord)).at("version");
  } catch (...) {
    return "";
  }
}

// Every entry below `folder` with its type, mode and bytes: what "left
// untouched" compares.
inline std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat attributes {};
    ::lstat(entry.path().c_str(), &attributes);
    auto& line = entries[entry.path().lexically_relative(folder).string()];
    line = std::to_string(attributes.st_mode) + " " + std::to_string(attributes.st_uid);
    if (S_ISREG(attributes.st_mode)) line += " " + contents(entry.path());
    if (S_ISLNK(attributes.st_mode)) line += " -> " + fs::read_symlink(entry.path()).string();
  }
  return entries;
}

// An installed tree at <root>/<package prefix> signed for `version`, with
// `extra` files (relative path → bytes) sealed in with it.
inline fs::path installedTree(const fs::path& root, const std::string& version,
                              const std::map<std::string, std::string>& extra = {},
                              PackageVariant variant = PackageVariant::good) {
  const auto tree = writeFixtureTree(root, variant, version);
  if (!extra.empty()) {
    for (const auto& [name, bytes] : extra) put(tree / name, bytes, fs::perms(0755));
    tools::sealBundle(tree, version, ZYL_TEST_SIGNING_KEY);
  }
  return tree;
}

// The installed helper: the helper's test variant, for root's run to find
// its tree from its own executable.
inline std::map<std::string, std::string> withHelper() {
  return {{"lib/zyl-stream/zyl-update-helper", contents(ZYL_UPDATE_HELPER_TEST)}};
}

// Whether the tree is whole: passes the check of a signed tree, as the
// user it belongs to sees it, and of which version.
inline std::string wholeVersion(const fs::path& tree) {
  struct stat status {};
  const bool other = ::lstat(tree.c_str(), &status) == 0 && status.st_uid != ::geteuid() && ::geteuid() == 0;
  if (other && ::seteuid(status.st_uid) != 0) return "cannot look";
  const bool whole = apple_app(tree, "");
  if (other && ::seteuid(0) != 0) throw std::runtime_error("cannot become root again");
  return whole ? treeVersion(tree) : "broken";
}

inline std::string readyRecord(const fs::path& package, const std::string& version = kFixtureVersion) {
  return encode({{"schema", "1"},
                 {"platform", "linux"},
                 {"architecture", "amd64"},
                 {"version", version},
                 {"url", std::string(kTestOrigin) + "/downloads/" + tools::packageFileName(version)},
                 {"sha256", digest(package)},
                 {"bytes", std::to_string(fs::file_size(package))}});
}

// A hostile package in the cache with its ready record, the cache handed
// to the unprivileged user; `work` is the scratch folder it is made in.
inline void cacheHostilePackage(const fs::path& work, const fs::path& cache, Hostile hostile, bool signedByBuild) {
  fs::remove_all(work);
  writeHostilePackage(work, hostile, signedByBuild, cache / "package.deb");
  fs::remove_all(work);
  put(cache / "ready.tsv", readyRecord(cache / "package.deb"));
  giveToNobody(cache);
}

inline void expectSucceeded(const HelperResult& result) {
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.output + result.errors, "");
}

inline void expectFailed(const HelperResult& result, const std::string& word) {
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, word + "\n");
}

// The names directly in `folder`.
inline std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// A folder below /var/lib, root's from "/" down as an installation of the
// system lies (tests that use it run as root); removed with everything in it.
class RootFolder {
 public:
  RootFolder() {
    std::string name = "/var/lib/zyl-update-test-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp below /var/lib failed");
    path_ = name;
    fs::permissions(path_, fs::perms(0755));
  }
  ~RootFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  RootFolder(const RootFolder&) = delete;
  RootFolder& operator=(const RootFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The calls that rename and remove: where a kill may strike the swap.
inline constexpr const char* kSwapCalls[] = {"rename", "renameat2", "unlink", "unlinkat", "rmdir"};

// Runs `words` of the helper under strace, killed at the `when`th call of
// `call`: the exit status (137 when it was killed, the helper's own when it
// made fewer calls).
inline HelperResult killedAt(const std::string& call, int when, const std::vector<std::string>& words,
                      const std::map<std::string, std::string>& environment, RunAs runAs, const std::string& program) {
  std::vector<std::string> line = {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                                   "-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(when), "--",
                                   program};
  line.insert(line.end(), words.begin(), words.end());
  // The leak check cannot run under ptrace.
  auto traced = environment;
  const char* options = std::getenv("ASAN_OPTIONS");
  traced["ASAN_OPTIONS"] = std::string(options != nullptr ? options : "") + ":detect_leaks=0";
  return runHelper("/usr/bin/strace", line, traced, runAs);
}

// The first call of each of kSwapCalls from the exchange on, as a traced
// run of `words` makes them: a kill before it strikes the verification, not
// the swap.
inline std::map<std::string, int> swapStart(const std::vector<std::string>& words,
                                            const std::map<std::string, std::string>& environment, RunAs runAs,
                                            const std::string& program, const fs::path& log) {
  std::string calls;
  for (const auto* call : kSwapCalls) calls += std::string(calls.empty() ? "" : ",") + call;
  std::vector<std::string> line = {"-f", "-qq", "-o", log.string(), "-e", "trace=" + calls, "--", program};
  line.insert(line.end(), words.begin(), words.end());
  auto traced = environment;
  const char* options = std::getenv("ASAN_OPTIONS");
  traced["ASAN_OPTIONS"] = std::string(options != nullptr ? options : "") + ":detect_leaks=0";
  if (runHelper("/usr/bin/strace", line, traced, runAs).status != 0) throw std::runtime_error("the traced run failed");
  std::map<std::string, int> seen;
  std::map<std::string, int> start;
  bool exchanged = false;
  std::ifstream in(log);
  for (std::string entry; std::getline(in, entry);) {
    for (const auto* call : kSwapCalls) {
      if (entry.find(std::string(" ") + call + "(") == std::string::npos) continue;
      ++seen[call];
      if (std::string(call) == "renameat2" && entry.find("RENAME_EXCHANGE") != std::string::npos) exchanged = true;
      if (exchanged && !start.contains(call)) start[call] = seen[call];
    }
  }
  return start;
}

inline std::string failureRecord(const std::string& word) { return "error\t" + word + "\nstatus\terror\n"; }

}  // namespace zyl::updates::test
