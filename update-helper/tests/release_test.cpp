/*
 * Tests how a release feed is read and how the cache files behind it are read and written. The
 * feed tests start from one good feed, change a field or two, encode it and pass it to release,
 * expecting the checked values or one error word. The cache tests work on files in a temporary
 * folder and watch limits, modes, links and leftovers. The last one joins both halves: metadata
 * reads a feed file and checks it against the pair given to configure, so configure has to come
 * first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"
#include "update-helper/cache_files.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/release.hpp"
#include "update-helper/settings.hpp"
#include "update-helper/tests/support/failure_word.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

using test::failureOf;

// 64 lower-case hex digits, the only form the feed accepts: the cases below refuse a capital
// letter and a length of 63.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Built anew on every call, so the address follows the origin in force at that moment and a test
// may alter its copy freely.
Fields goodFeed() {
  return {{"schema", "1"},
          {"platform", "linux"},
          {"architecture", "amd64"},
          {"version", "1.4.0"},
          {"url", origin() + "/downloads/ZYL-Stream-Linux-1.4.0-amd64.deb"},
          {"sha256", kDigest},
          {"bytes", "1048576"}};
}

// Sets or adds the key when a value is given and removes it when there is none. The feed is taken
// by value and returned, so calls can be nested to put two errors into one feed.
Fields changed(Fields feed, const std::string& key, const std::optional<std::string>& value) {
  if (value) feed[key] = *value;
  else feed.erase(key);
  return feed;
}

std::string releaseFailure(const Fields& feed) {
  return failureOf([&] { release(encode(feed), "linux", "amd64"); });
}

TEST(ReleaseFeed, KeepsTheCheckedRelease) {
  const auto checked = release(encode(goodFeed()), "linux", "amd64");
  EXPECT_EQ(checked.platform, "linux");
  EXPECT_EQ(checked.architecture, "amd64");
  EXPECT_EQ(checked.version, "1.4.0");
  EXPECT_EQ(checked.url, origin() + "/downloads/ZYL-Stream-Linux-1.4.0-amd64.deb");
  EXPECT_EQ(checked.sha256, kDigest);
  EXPECT_EQ(checked.bytes, 1048576u);

  // Any order, CR LF endings and blank lines read the same.
  std::string text = "\r\n";
  // Each line is put in front of the text so far, which turns the order of the fields round, and
  // is followed by an empty line.
  for (const auto& [key, value] : goodFeed()) text = key + "\t" + value + "\r\n\r\n" + text;
  EXPECT_EQ(release(text, "linux", "amd64").url, checked.url);
}

TEST(ReleaseFeed, RefusesEachWrongFeedWithItsWord) {
  const auto url = origin() + "/downloads/ZYL-Stream-Linux-1.4.0-amd64.deb";
  // The words tell apart what is wrong: a stray character in a version or a byte count is a number
  // error, a version with too few parts a version error, and a size out of range a digest error.
  // An unknown extra key counts as a wrong platform.
  const struct {
    const char* key;
    std::optional<std::string> value;
    const char* word;
  } cases[] = {
      {"schema", std::nullopt, "metadata_missing"},
      {"bytes", std::nullopt, "metadata_missing"},
      {"extra", "anything", "metadata_platform"},
      {"schema", "2", "metadata_platform"},
      {"platform", "macos", "metadata_platform"},
      {"architecture", "arm64", "metadata_platform"},
      {"version", "1.4.0 ", "metadata_number"},
      {"version", "1.4", "metadata_version"},
      {"bytes", "12a", "metadata_number"},
      {"bytes", "0", "metadata_digest"},
      {"bytes", "2147483649", "metadata_digest"},
      {"sha256", "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef", "metadata_digest"},
      {"sha256", kDigest.substr(1), "metadata_digest"},
      {"url", "https://other.invalid/downloads/ZYL-Stream-Linux-1.4.0-amd64.deb", "metadata_origin"},
      {"url", origin() + ":8443/downloads/ZYL-Stream-Linux-1.4.0-amd64.deb", "metadata_origin"},
      {"url", "http" + url.substr(5), "metadata_origin"},
      {"url", url + "/", "metadata_origin"},
      {"url", url + "?x=1", "metadata_origin"},
      {"url", origin() + "/downloads/zyl-stream-linux-1.4.0-amd64.deb", "metadata_origin"},
      {"url", origin() + "/downloads/ZYL-Stream-Linux-1.4.1-amd64.deb", "metadata_origin"},
  };
  // A removed key is printed as "-" when a case fails.
  for (const auto& c : cases)
    EXPECT_EQ(releaseFailure(changed(goodFeed(), c.key, c.value)), c.word) << c.key << " " << c.value.value_or("-");

  // The first missing key in the feed's order decides; a format error
  // comes before any of them.
  EXPECT_EQ(failureOf([] { release("schema\t1\nbytes", "linux", "amd64"); }), "metadata_format");
  // Two errors in one feed show which check comes first: the schema and then the version are
  // judged before the byte count.
  EXPECT_EQ(releaseFailure(changed(changed(goodFeed(), "bytes", "0"), "schema", "2")), "metadata_platform");
  EXPECT_EQ(releaseFailure(changed(changed(goodFeed(), "bytes", "0"), "version", "1.2")), "metadata_version");
  // 2147483648 bytes, 2 GiB, is the largest size accepted; the table refuses one byte more.
  EXPECT_EQ(releaseFailure(changed(goodFeed(), "bytes", "2147483648")), "");
}

TEST(ReleaseFeed, NamesThePackageOfEachPair) {
  // The version goes into the name as it stands, leading zero included; judging it is left to
  // other checks.
  EXPECT_EQ(packageName("macos", "arm64", "01.2.3"), "ZYL-Stream-for-Mac-01.2.3-macOS-arm64.dmg");
  EXPECT_EQ(packageName("linux", "amd64", "1.2.3"), "ZYL-Stream-Linux-1.2.3-amd64.deb");
  EXPECT_EQ(packageName("windows", "x64", "1.2.3"), "ZYL-Stream-1.2.3-x64-Setup.exe");
  // A pair without a package gives no name at all, not an empty one.
  EXPECT_EQ(packageName("linux", "arm64", "1.2.3"), std::nullopt);

  // A pair the feed format knows but has no such pairing is refused.
  auto feed = goodFeed();
  feed["platform"] = "linux";
  feed["architecture"] = "x64";
  // Feed and caller agree on linux and x64, so the refusal is not a mismatch between them: the two
  // words are each known but do not belong together.
  EXPECT_EQ(failureOf([&] { release(encode(feed), "linux", "x64"); }), "metadata_platform");
  feed["platform"] = "windows";
  // The address must end in the package name of the pair, so it has to change along with the
  // platform.
  feed["url"] = origin() + "/downloads/ZYL-Stream-1.4.0-x64-Setup.exe";
  EXPECT_EQ(release(encode(feed), "windows", "x64").url, feed["url"]);
}

TEST(ReleaseFeed, MatchesTheOriginOfTheBuild) {
  // The port is part of the origin. With 8443 in force, the same host without a port is refused
  // and the address with it passes.
  const zyl::test::ScopedEnvironment loopback("ZYL_UPDATE_TEST_ORIGIN", "https://localhost:8443");
  EXPECT_EQ(feedAddress("linux", "amd64"), "https://localhost:8443/updates/linux-amd64.tsv");
  EXPECT_EQ(releaseFailure(changed(goodFeed(), "url", "https://localhost/downloads/ZYL-Stream-Linux-1.4.0-amd64.deb")),
            "metadata_origin");
  EXPECT_EQ(releaseFailure(changed(goodFeed(), "url",
                                   "https://localhost:8443/downloads/ZYL-Stream-Linux-1.4.0-amd64.deb")),
            "");
}

class CacheFiles : public ::testing::Test {
 protected:
  std::filesystem::path file(const std::string& name) const { return folder_.path() / name; }
  static void put(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static mode_t modeOf(const std::filesystem::path& path) {
    struct stat attributes {};
    EXPECT_EQ(::stat(path.c_str(), &attributes), 0);
    // Masks off the file type and keeps the permission bits together with setuid, setgid and
    // sticky.
    return attributes.st_mode & 07777;
  }

  zyl::test::TempFolder folder_;
};

TEST_F(CacheFiles, ReadsAtMost16384Bytes) {
  put(file("largest"), std::string(kKeyValueLimit, 'x'));
  EXPECT_EQ(read(file("largest")).size(), kKeyValueLimit);
  // The limit itself is still allowed; one byte more is refused instead of being cut off.
  put(file("larger"), std::string(kKeyValueLimit + 1, 'x'));
  EXPECT_EQ(failureOf([&] { read(file("larger")); }), "metadata_size");
  EXPECT_EQ(failureOf([&] { read(file("missing")); }), "cache_read");
  // Never through a link, nor a folder.
  std::filesystem::create_symlink(file("largest"), file("link"));
  EXPECT_EQ(failureOf([&] { read(file("link")); }), "cache_read");
  EXPECT_EQ(failureOf([&] { read(folder_.path()); }), "cache_read");
}

TEST_F(CacheFiles, ReplacesAFileWholeThroughItsTemporaryName) {
  write(file("state.tsv"), "status\tchecking\n");
  EXPECT_EQ(read(file("state.tsv")), "status\tchecking\n");
  EXPECT_EQ(modeOf(file("state.tsv")), 0600u);

  // A leftover temporary file of any mode is truncated and ends up 0600.
  put(file("state.tsv.tmp"), "a much longer leftover of an earlier write\n");
  // The mode given when a file is created has no effect on one that already exists, so write has
  // to set 0600 itself. The longer old text would show through if it were not truncated.
  std::filesystem::permissions(file("state.tsv.tmp"), std::filesystem::perms(0644));
  write(file("state.tsv"), "status\tcurrent\n");
  EXPECT_EQ(read(file("state.tsv")), "status\tcurrent\n");
  EXPECT_EQ(modeOf(file("state.tsv")), 0600u);
  EXPECT_FALSE(std::filesystem::exists(file("state.tsv.tmp")));
}

TEST_F(CacheFiles, FailsWithoutTouchingTheOldContent) {
  // A missing parent folder is not created.
  EXPECT_EQ(failureOf([&] { write(file("missing-folder/state.tsv"), "x\ty\n"); }), "cache_write");

  // The temporary name is a link: never written through.
  put(file("elsewhere"), "untouched");
  // The temporary name is the target's with ".tmp" added, so a link planted there would receive
  // the text if it were followed.
  std::filesystem::create_symlink(file("elsewhere"), file("feed.tsv.tmp"));
  EXPECT_EQ(failureOf([&] { write(file("feed.tsv"), "x\ty\n"); }), "cache_write");
  EXPECT_EQ(read(file("elsewhere")), "untouched");

  // The rename's own error passes through.
  std::filesystem::create_directories(file("ready.tsv/inside"));
  // A file cannot be renamed over a folder. The error is not a Failure, so failureOf would not
  // catch it and the test names the exception type itself.
  EXPECT_THROW(write(file("ready.tsv"), "x\ty\n"), std::filesystem::filesystem_error);
  EXPECT_TRUE(std::filesystem::is_directory(file("ready.tsv/inside")));
}

TEST_F(CacheFiles, ChecksTheFeedFileForTheRunsPair) {
  put(file("feed.tsv"), encode(goodFeed()));
  configure({folder_.path(), "linux", "amd64", "1.0.0"});
  EXPECT_EQ(metadata(file("feed.tsv")).version, "1.4.0");
  configure({folder_.path(), "macos", "arm64", "1.0.0"});
  // The file is the same as before; only the configured pair has changed, so the pair is taken
  // from the run and not from the feed.
  EXPECT_EQ(failureOf([&] { metadata(file("feed.tsv")); }), "metadata_platform");
  EXPECT_EQ(failureOf([&] { metadata(file("missing.tsv")); }), "cache_read");
}

}  // namespace
}  // namespace zyl::updates
