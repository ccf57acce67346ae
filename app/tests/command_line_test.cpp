/*
 * Checks the command line at two levels: some tests call the parsing functions directly, others
 * start the built executable and examine its exit status and standard output. Most go through a
 * table of argument lists and print the arguments on a failure, which tells the row that broke.
 */
#include <gtest/gtest.h>

#include "app/command_line.hpp"
#include "app/version.hpp"
#include "platform/json.hpp"
#include "tests/support/child_process.hpp"

namespace {

struct Case {
  std::vector<std::string> arguments;
  int status;
  // False is checked too: the output must then not contain "Usage:".
  bool usageOnStdout;
};

TEST(ZylStreamCommandLine, HelpAndVersionStandUnknownArgumentsOpenTheApplication) {
  using zyl::app::Mode;
  // Help wins over version, as in "--version -h", and an unknown argument neither fails nor hides
  // a switch that follows it.
  const std::pair<std::vector<std::string>, Mode> cases[] = {
      {{}, Mode::application},
      {{"--ui-review"}, Mode::application},
      {{"--bogus", "x"}, Mode::application},
      {{"--help"}, Mode::usage},
      {{"--version", "-h"}, Mode::usage},
      {{"--version"}, Mode::version},
      {{"--extra", "--version"}, Mode::version},
  };
  for (const auto& [arguments, mode] : cases) {
    EXPECT_EQ(zyl::app::parseCommandLine(arguments), mode) << testing::PrintToString(arguments);
  }
  EXPECT_TRUE(zyl::app::requestsReview({"--x", "--ui-review"}));
  // A longer word that begins with the switch does not count.
  EXPECT_FALSE(zyl::app::requestsReview({"--ui-reviews"}));
}

TEST(ZylStreamExecutable, ModesAndExitStatuses) {
  const Case cases[] = {
      {{"--help"}, 0, true},
      {{"--version", "--extra"}, 0, false},
  };
  for (const auto& c : cases) {
    zyl::test::ChildProcess child(ZYL_STREAM_EXECUTABLE, c.arguments);
    // Read before waiting: a child whose output nobody reads could block on a full pipe and never
    // exit.
    const std::string out = child.remainingOutput(std::chrono::seconds(10));
    EXPECT_EQ(child.wait(std::chrono::seconds(10)), c.status) << testing::PrintToString(c.arguments);
    EXPECT_EQ(out.find("Usage:") != std::string::npos, c.usageOnStdout) << testing::PrintToString(c.arguments);
  }
}

TEST(ZylStreamExecutable, HelpListsEverySwitchTheExecutableAnswers) {
  const auto [status, out] = zyl::test::runToEnd(ZYL_STREAM_EXECUTABLE, {"--help"});
  ASSERT_EQ(status, 0);
  for (const char* name : {"--version", "--help", "--engine-worker", "--codec-probe-worker", "--probe-engine-process",
                           "--self-test-parity",
                           "--diagnose-encoders", "--probe-software-encoder", "--probe-hevc-encoder",
                           "--probe-color-converter", "--probe-bitrate-reconfigure", "--mobile-client",
                           "--tv-client"}) {
    // The line break and two spaces before the name, and the space after it, demand a line that
    // starts with this switch. A mention inside another switch's description does not count.
    EXPECT_NE(out.find(std::string("\n  ") + name + " "), std::string::npos) << name << " has a line of its own";
  }
}

TEST(ZylStreamExecutable, VersionIsOneCompactJsonLine) {
  const auto [status, out] = zyl::test::runToEnd(ZYL_STREAM_EXECUTABLE, {"--version"});
  ASSERT_EQ(status, 0);
  // back() needs at least one character, and size() - 1 below would wrap around on an empty
  // string.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  // The first line break must also be the last character: for "{}\n" both sides are 2.
  EXPECT_EQ(out.find('\n'), out.size() - 1);
  const auto parsed = zyl::platform::parseJson(out);
  EXPECT_EQ(parsed, (zyl::platform::Json{{"product", "ZYL Stream"}, {"version", zyl::app::kVersion}}));
  // Parsing hides spacing and key order, so the exact bytes are compared as well.
  EXPECT_EQ(out, std::string("{\"product\":\"ZYL Stream\",\"version\":\"") + zyl::app::kVersion + "\"}\n");
}

TEST(ZylStreamCommandLine, TheEngineWorkerSwitchCountsAnywhereAmongTheArguments) {
  // The switch counts beside "--version" too, but needs its dashes and its exact spelling.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"--engine-worker"}, true},
      {{"--version", "--engine-worker"}, true},
      {{"--engine-workers"}, false},
      {{"engine-worker"}, false},
      {{}, false},
  };
  for (const auto& [arguments, worker] : cases) {
    EXPECT_EQ(zyl::app::requestsEngineWorker(arguments), worker) << testing::PrintToString(arguments);
  }
}

TEST(ZylStreamCommandLine, TheMobileClientSwitchIsExactAndHelpStillWins) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"--mobile-client"}, true},
      {{"--ui-review", "--mobile-client"}, true},
      {{"--mobile-clients"}, false},
      {{"--tv-client"}, false},
      {{}, false},
  };
  for (const auto& [arguments, client] : cases) {
    EXPECT_EQ(zyl::app::requestsMobileClient(arguments), client) << testing::PrintToString(arguments);
  }
  // requestsMobileClient() looks only for its own switch; it is parseCommandLine() that puts help
  // first.
  EXPECT_EQ(zyl::app::parseCommandLine({"--mobile-client", "--help"}), zyl::app::Mode::usage);
  EXPECT_NE(zyl::app::usageText().find("  --mobile-client              open the mobile client\n"), std::string::npos);
}

TEST(ZylStreamCommandLine, TheTelevisionClientSwitchIsExactAndHelpStillWins) {
  // The mobile switch beside it does not hide the television switch, and alone it does not count
  // as one.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"--tv-client"}, true},
      {{"--mobile-client", "--tv-client"}, true},
      {{"--tv-clients"}, false},
      {{"--mobile-client"}, false},
      {{}, false},
  };
  for (const auto& [arguments, client] : cases) {
    EXPECT_EQ(zyl::app::requestsTVClient(arguments), client) << testing::PrintToString(arguments);
  }
  EXPECT_EQ(zyl::app::parseCommandLine({"--tv-client", "--help"}), zyl::app::Mode::usage);
  // The padding is part of the check. "--tv-client" is four characters shorter than
  // "--mobile-client" and has four more spaces, so both descriptions start in the same column.
  EXPECT_NE(zyl::app::usageText().find("  --tv-client                  open the television client\n"), std::string::npos);
}

}  // namespace
