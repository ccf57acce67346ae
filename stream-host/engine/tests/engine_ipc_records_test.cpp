// The command and message lines between the application and its worker.
#include <gtest/gtest.h>

#include "stream-host/desktop/tests/helpers/lease_fixture.hpp"
#include "stream-host/engine/engine_ipc_command.hpp"
#include "stream-host/engine/engine_ipc_message.hpp"
#include "stream-host/engine/tests/helpers/stream_profile_fixture.hpp"

namespace zyl::host {
namespace {

using platform::Json;

TEST(EngineIPCCommand, LinesThatAreNotCommandsAreDroppedWhole) {
  struct Case {
    const char* name;
    std::string line;
  };
  const Case cases[] = {
      {"empty line", ""},
      {"not JSON", "state"},
      {"an array", R"([1,"state"])"},
      {"no id", R"({"action":"state"})"},
      {"no action", R"({"id":1})"},
      {"null id", R"({"id":null,"action":"state"})"},
      {"negative id", R"({"id":-1,"action":"state"})"},
      {"fractional id", R"({"id":1.5,"action":"state"})"},
      {"id beyond 64 bits", R"({"id":18446744073709551616,"action":"state"})"},
      {"negative token", R"({"id":1,"action":"configure","token":-5})"},
      {"token as text", R"({"id":1,"action":"configure","token":"5"})"},
      {"unknown controller profile", R"({"id":1,"action":"setGamepadProfile","gamepadProfile":"switchPro"})"},
      {"volume beyond a float", R"({"id":1,"action":"audio","volume":1e39})"},
      {"muted as a number", R"({"id":1,"action":"audio","muted":1})"},
      {"dropEvery beyond 32 bits", R"({"id":1,"action":"recovery","dropEvery":4294967296})"},
      {"profile that is not one", R"({"id":1,"action":"video","profile":{"width":"wide"}})"},
      {"desktop that is not an authorization", R"({"id":1,"action":"desktopConfigure","desktop":{"session":"s"}})"},
      {"a member named twice", R"({"id":1,"id":2,"action":"state"})"},
  };
  for (const auto& c : cases) EXPECT_FALSE(EngineIPCCommand::decodeLine(c.line)) << c.name;
}

TEST(EngineIPCCommand, ReadsWhatItKnowsAndIgnoresTheRest) {
  const auto command = EngineIPCCommand::decodeLine(
      R"({"id":18446744073709551615,"action":"audio","volume":0.125,"muted":null,"future":{"x":[1]}})");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->id, 18446744073709551615u);
  EXPECT_EQ(command->action, "audio");
  EXPECT_EQ(command->volume, 0.125f);
  EXPECT_FALSE(command->muted) << "null reads as absent";

  const auto configure = EngineIPCCommand::decodeLine(R"({"id":2,"action":"configure","token":18446744073709551615})");
  ASSERT_TRUE(configure);
  EXPECT_EQ(configure->token, 18446744073709551615u);
}

TEST(EngineIPCCommand, EncodesOneCompactLineWithOnlyThePresentMembers) {
  const EngineIPCCommand state{.id = 7, .action = "state"};
  EXPECT_EQ(state.encodedLine(), R"({"action":"state","id":7})"
                                 "\n");

  EngineIPCCommand full{.id = 9, .action = "desktopConfigure"};
  full.token = 0xFEDC'BA98'7654'3210;
  full.profile = engine_test::streamProfile();
  full.volume = 0.3f;
  full.muted = true;
  full.dropEvery = 4;
  full.delaySeconds = 1.0;
  full.durationSeconds = 2.5;
  full.gamepadProfile = MacGamepadProfileSelection::dualSense;
  full.desktop = lease_test::record();
  full.desktopSession = "session";
  full.desktopGeneration = "generation";
  const auto line = full.encodedLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->back(), '\n');
  EXPECT_EQ(line->find('\n'), line->size() - 1);
  EXPECT_EQ(line->find(": "), std::string::npos);
  EXPECT_NE(line->find(R"("gamepadProfile":"dualSense")"), std::string::npos);
  EXPECT_EQ(EngineIPCCommand::decodeLine(std::string_view(*line).substr(0, line->size() - 1)), full);
}

TEST(EngineIPCCommand, TextThatIsNotUTF8CannotBeSent) {
  const EngineIPCCommand command{.id = 1, .action = "\xff"};
  EXPECT_FALSE(command.encodedLine());
}

TEST(EngineIPCMessage, RoundTripsRepliesAndEvents) {
  EngineIPCMessage reply{.id = 3, .ok = true, .value = false};
  reply.telemetry = EngineTelemetry{};
  reply.recovery = RecoveryProbeReport{.recoveryRequested = true, .recovered = false, .recoveryMilliseconds = 12.5,
                                       .message = "Receiver meminta IDR tetapi belum melaporkan pulih"};
  const EngineIPCMessage event{.event = "desktopStarted", .desktopGeneration = "g"};
  for (const auto& message : {reply, event}) {
    const auto line = message.encodedLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(EngineIPCMessage::decodeLine(line->substr(0, line->size() - 1)), message) << *line;
  }
  EXPECT_EQ(event.encodedLine(), R"({"desktopGeneration":"g","event":"desktopStarted"})"
                                 "\n");
}

TEST(EngineIPCMessage, AMemberOfTheWrongTypeDropsTheWholeMessage) {
  const char* lines[] = {
      R"({"id":1,"ok":"true"})",
      R"({"id":-1,"ok":true})",
      R"({"id":1,"ok":true,"value":"yes"})",
      R"({"id":1,"ok":true,"telemetry":{"state":"ready"}})",
      R"({"id":1,"ok":true,"recovery":{"recovered":true}})",
      R"({"event":7})",
  };
  for (const char* line : lines) EXPECT_FALSE(EngineIPCMessage::decodeLine(line)) << line;
  EXPECT_EQ(EngineIPCMessage::decodeLine(R"({"id":1,"ok":true,"extra":[]})"), (EngineIPCMessage{.id = 1, .ok = true}));
}

}  // namespace
}  // namespace zyl::host
