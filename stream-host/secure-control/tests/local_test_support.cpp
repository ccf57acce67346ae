/*
 * Builds the records and file observations that the local store tests compare against. A template
 * object is merged with a test's changes and then parsed, so records pass the same checks as real
 * input, and an unacceptable change throws while the record is being built.
 */
#include "stream-host/secure-control/tests/local_test_support.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace zyl::test {

std::string failureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& error) {
    // Exceptions not derived from `std::exception` pass through to the test.
    return error.what();
  }
  return "";
}

Json recordObject() {
  const Json three = host::ZYLLocalInputFlags::json(3);
  const Json seven = host::ZYLLocalInputFlags::json(7);
  return Json{{"version", 3},         {"id", "player-1"},       {"key", key64('b')},     {"name", "Ruang tamu"},
              {"address", "10.0.0.7"}, {"platform", "linux"},   {"peerRole", "player"}, {"localRole", "host"},
              {"pairId", hex32('1')},  {"revision", hex32('2')}, {"inputDevices", three}, {"autoJoin", false},
              {"revoked", false},      {"remoteRevision", ""},   {"availableInputs", seven}, {"epoch", "e"}};
}

host::ZYLLocalRecord record(const Json& changes) {
  Json object = recordObject();
  object.update(changes);
  return host::ZYLLocalRecord::parse(object);
}

unsigned modeOf(const std::filesystem::path& path) {
  // `lstat` looks at the entry itself and does not follow a symbolic link. The mask 07777 drops
  // the file type and keeps the permission bits.
  struct stat info{};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string contents(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zyl::test
