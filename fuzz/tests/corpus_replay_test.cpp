// Every file of fuzz/corpus/<target>/ through the target's own body, so the
// ordinary build keeps each past finding and seed fixed without clang.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.hpp"

namespace {

namespace fs = std::filesystem;

// Set by the build through a macro, with one subfolder per target below it.
const fs::path kCorpus = ZYL_FUZZ_CORPUS;

// Sorting gives the test cases a fixed order, whatever order targets() lists them in.
std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (const auto& target : zyl::fuzz::targets()) names.emplace_back(target.name);
  std::sort(names.begin(), names.end());
  return names;
}

// The iterators copy raw bytes, whitespace included. A file that cannot be opened gives an empty
// vector, so the target would simply run on empty input.
std::vector<std::uint8_t> contentsOf(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class FuzzCorpus : public testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, EveryInputKeepsTheContract) {
  const auto& all = zyl::fuzz::targets();
  const auto target = std::find_if(all.begin(), all.end(), [&](const auto& t) { return t.name == GetParam(); });
  ASSERT_NE(target, all.end());
  const fs::path folder = kCorpus / GetParam();
  ASSERT_TRUE(fs::is_directory(folder)) << folder << " is missing";
  std::vector<fs::path> files;
  // Only regular files directly inside the folder count; subfolders are not entered.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  ASSERT_FALSE(files.empty()) << folder << " holds no input";
  // directory_iterator promises no order, so sorting keeps runs and their logs comparable.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    // A broken contract aborts inside the body; say which input did it.
    std::fprintf(stderr, "input %s\n", file.string().c_str());
    const std::vector<std::uint8_t> bytes = contentsOf(file);
    target->body(bytes);
  }
}

// The target's name becomes the test's name, so it must be unique and hold only letters, digits
// and underscores, or GoogleTest aborts at registration.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, testing::ValuesIn(targetNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// The converse of the test above, which finds a target without a folder. A loose file directly
// under kCorpus fails here too, since its name is looked up as well.
TEST(FuzzCorpusFolders, EachFolderBelongsToATarget) {
  const std::vector<std::string> names = targetNames();
  const std::set<std::string> known(names.begin(), names.end());
  for (const auto& entry : fs::directory_iterator(kCorpus))
    EXPECT_TRUE(known.contains(entry.path().filename().string())) << entry.path() << " has no target";
}

}  // namespace
