/*
 * Runs fetch against a loopback HTTPS server and checks both the bytes it leaves in the target
 * file and the word it fails with. The fixture makes an authority, serves with it and names its
 * certificate file in an environment variable before a test body runs. The tests then vary one
 * thing at a time: size, framing, HTTP answer, time limit, scheme, port, server name or authority.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "platform/unique_fd.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_authority.hpp"
#include "update-helper/cache_files.hpp"
#include "update-helper/fetch.hpp"
#include "update-helper/tests/support/failure_word.hpp"
#include "update-helper/tests/support/feed_server.hpp"

namespace zyl::updates {
namespace {

using test::failureOf;

constexpr std::uint64_t kLimit = 100'000;

// Members are built in the order declared: server_ needs authority_, and the certificate goes into
// folder_. trust_ stays empty until the constructor body has written that file, so the variable
// never names a file that is not there yet.
class Fetch : public ::testing::Test {
 protected:
  Fetch() : authority_("update feed test authority"), server_(authority_) {
    authority_.writePem(folder_.path() / "authority.pem");
    trust_.emplace("ZYL_UPDATE_TEST_CA_FILE", (folder_.path() / "authority.pem").string());
  }

  std::string fetchFailure(const std::string& url, std::uint64_t limit = kLimit, long seconds = 30) {
    return failureOf([&] { fetch(url, target(), limit, seconds); });
  }
  std::filesystem::path target() const { return folder_.path() / "package.part"; }

  zyl::test::TempFolder folder_;
  zyl::test::TestAuthority authority_;
  test::FeedServer server_;
  std::optional<zyl::test::ScopedEnvironment> trust_;
};

// The limit is inclusive: a body of exactly kLimit bytes passes, with its length announced or
// chunked. Each fetch here reuses the same target, so a later one has to replace what an earlier
// one left.
TEST_F(Fetch, DownloadsUpToExactlyTheLimit) {
  EXPECT_EQ(fetch(server_.origin() + "/bytes/" + std::to_string(kLimit), target(), kLimit, 30), kLimit);
  EXPECT_EQ(std::filesystem::file_size(target()), kLimit);
  struct stat attributes {};
  ASSERT_EQ(::stat(target().c_str(), &attributes), 0);
  EXPECT_EQ(attributes.st_mode & 0777, 0600u);
  EXPECT_EQ(fetch(server_.origin() + "/chunked/" + std::to_string(kLimit), target(), kLimit, 30), kLimit);

  // A feed file served from the origin, then read back as the helper does.
  write(server_.root() / "feed.tsv", "schema\t1\n");
  // Six letters, a tab, a digit and a newline make the 9 bytes returned.
  EXPECT_EQ(fetch(server_.origin() + "/feed.tsv", target(), 16384, 45), 9u);
  EXPECT_EQ(read(target()), "schema\t1\n");
}

TEST_F(Fetch, RefusesWhatTheFeedMustNotBe) {
  const auto over = std::to_string(kLimit + 1);
  const struct {
    std::string path;
    const char* word;
  } cases[] = {
      {"/redirect", "network"},               // never followed
      {"/missing", "network"},                // an HTTP error
      {"/bytes/" + over, "network"},          // the announced size is too large
      {"/chunked/" + over, "download_size"},  // the body grows too large
  };
  for (const auto& c : cases) EXPECT_EQ(fetchFailure(server_.origin() + c.path), c.word) << c.path;
  // The limit of one second, in place of the usual 30, is what ends this transfer.
  EXPECT_EQ(failureOf([&] { fetch(server_.origin() + "/slow", target(), kLimit, 1); }), "network");
}

TEST_F(Fetch, StopsABodyWithoutALengthOnceItPassesTheLimit) {
  // Forty times the limit, no length announced: nothing past the limit
  // reaches the disk.
  EXPECT_EQ(fetchFailure(server_.origin() + "/chunked/" + std::to_string(kLimit * 40)), "download_size");
  // file_size throws when the file is missing, so this also requires that the failed fetch leaves
  // its partial file behind.
  EXPECT_LE(std::filesystem::file_size(target()), kLimit);
}

TEST_F(Fetch, TalksOnlyHttpsToAServerItTrusts) {
  EXPECT_EQ(fetchFailure("http://localhost:" + std::to_string(server_.port()) + "/bytes/1"), "network");

  // Nobody listens on a port just given back.
  platform::UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The port stays zero, so bind picks a free one and getsockname tells which. The socket never
  // listens and is closed before the fetch, so the connection finds no server.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  const auto closed = ntohs(address.sin_port);
  probe.reset();
  EXPECT_EQ(fetchFailure("https://localhost:" + std::to_string(closed) + "/bytes/1"), "network");

  // Uses the same authority as server_, so only the name given here can make the fetch fail.
  const test::FeedServer otherName(authority_, {"other.invalid"});
  EXPECT_EQ(fetchFailure(otherName.origin() + "/bytes/1"), "network");

  // This authority is never written to the file that the environment variable names.
  const zyl::test::TestAuthority stranger("another authority");
  const test::FeedServer untrusted(stranger);
  EXPECT_EQ(fetchFailure(untrusted.origin() + "/bytes/1"), "network");
}

}  // namespace
}  // namespace zyl::updates
