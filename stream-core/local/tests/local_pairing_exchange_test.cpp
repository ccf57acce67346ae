#include "stream-core/local/local_access_exchange.hpp"

#include <regex>
#include <set>
#include <stop_token>

#include <gtest/gtest.h>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/local/tests/local_pairing_peers.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::core {
namespace {

using platform::Json;
using Reply = test::ScriptedLocalPeer::Reply;

// Everything except the touch screen, so that a grant of the touch screen lies outside what the
// player asked for.
const ZYLLocalInputDevices kDesk{.mouse = true, .keyboard = true, .gamepad = true, .touchScreen = false};

// Members are built in the order they are declared, so the folder both devices keep their
// identities in exists before them and outlives them.
class LocalPairingExchange : public ::testing::Test {
 protected:
  test::TempKeychain keychain_;
  test::TempFolder identities_;
  test::LocalDevice player_{identities_.path(), "player"};
  test::LocalDevice host_{identities_.path(), "host"};

  // The requesting side is the player in every test here. The port comes from the running peer, so
  // the peer has to be created first. A null incoming means that the exchange is not tied to an
  // incoming stream; one test sets it afterwards.
  ZYLLocalPairing::RequestContext context(std::uint16_t port, bool firstStream = false,
                                          ZYLLocalInputDevices requested = kDesk) const {
    return {.address = "127.0.0.1",
            .port = port,
            .identity = player_.identity,
            .store = player_.store,
            .localID = player_.id,
            .role = ZYLLocalRole::player,
            .requestedInputs = requested,
            .firstStream = firstStream,
            .incoming = nullptr};
  }

  // The target key is left empty because it is not known before the connection is made. The
  // exchange fills in the key the peer presents, which
  // NamesThePresentedKeyAndAcceptsAnyKeyWithoutPin checks.
  Json request(const std::string& command) const {
    return ZYLLocalPairing::envelope(command, player_.id, ZYLLocalRole::player, host_.id, "");
  }

  // The host's record of the pair, as an accepted reply carries it.
  Json hostRecord(ZYLLocalInputDevices inputs = {}, ZYLLocalInputDevices available = {}) const {
    // The record describes the player but carries the host role, because a record holds its
    // owner's role together with the other device's id and key.
    auto record = test::pairRecord(player_, ZYLLocalRole::host);
    record.inputDevices = inputs;
    record.availableInputs = available;
    return record.json();
  }
};

TEST_F(LocalPairingExchange, EnvelopesCarryFreshIdentifiers) {
  const Json first = ZYLLocalPairing::envelope("inspect", "me", ZYLLocalRole::player, "you", "key");
  const Json second = ZYLLocalPairing::envelope("inspect", "me", ZYLLocalRole::player, "you", "key");
  // regex_match has to cover the whole string, so this also fixes the length at exactly 32
  // lower-case digits.
  const std::regex hex32("[0-9a-f]{32}");
  for (const Json* envelope : {&first, &second}) {
    EXPECT_TRUE(std::regex_match(envelope->at("requestId").get<std::string>(), hex32));
    EXPECT_TRUE(std::regex_match(envelope->at("nonce").get<std::string>(), hex32));
    // Ten members: product, version, command, the two identifiers, initiator id and role, and
    // target id, role and key. A member added to or dropped from the envelope shows up here.
    EXPECT_EQ(envelope->size(), 10u);
  }
  EXPECT_NE(first["requestId"], second["requestId"]);
  EXPECT_NE(first["nonce"], second["nonce"]);
  // Inside one envelope the two identifiers must differ as well, so one random value may not serve
  // for both.
  EXPECT_NE(first["requestId"], first["nonce"]);
  EXPECT_EQ(first["version"], 4);
  EXPECT_EQ(first["initiatorRole"], "player");
  EXPECT_EQ(first["targetRole"], "host");
  // The caller names just its own role; the target's role is derived as the opposite one.
  const Json hostSide = ZYLLocalPairing::envelope("inspect", "me", ZYLLocalRole::host, "you", "");
  EXPECT_EQ(hostSide["initiatorRole"], "host");
  EXPECT_EQ(hostSide["targetRole"], "player");
}

TEST_F(LocalPairingExchange, NamesThePresentedKeyAndAcceptsAnyKeyWithoutPin) {
  test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host, [](const Json&, std::size_t) { return Reply{"ready"}; });
  // The nullopt is the pin and the false marks an ordinary exchange, not a clean-up. Without a pin
  // any presented key is taken, and result.key reports it so the caller can tell whom it reached.
  const auto result = ZYLLocalPairing::exchange(request("inspect"), std::nullopt, false, context(peer.port()));
  EXPECT_EQ(result.state, "ready");
  EXPECT_EQ(result.key, host_.identity.fingerprint());
  EXPECT_FALSE(result.record);
  EXPECT_EQ(result.inputs, ZYLLocalInputDevices{});
  ASSERT_EQ(peer.requests().size(), 1u);
  // The envelope went in with an empty target key, so this value was written by the exchange after
  // the key was known.
  EXPECT_EQ(peer.requests()[0]["targetKey"], host_.identity.fingerprint());
}

TEST_F(LocalPairingExchange, PinMismatchFailsBeforeAnyLine) {
  test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host, [](const Json&, std::size_t) { return Reply{"ready"}; });
  // The player's own fingerprint is a well-formed pin that cannot match the host's, so the
  // mismatch is the sole reason to fail.
  EXPECT_THROW(ZYLLocalPairing::exchange(request("inspect"), player_.identity.fingerprint(), false,
                                         context(peer.port())),
               Error);
  EXPECT_TRUE(peer.requests().empty());
  // The same peer answers once the pin is right, which shows that the first failure came from the
  // pin and not from the peer.
  EXPECT_NO_THROW(ZYLLocalPairing::exchange(request("inspect"), host_.identity.fingerprint(), false,
                                            context(peer.port())));
}

TEST_F(LocalPairingExchange, ReplyStateTable) {
  struct Case {
    const char* name;
    std::string command;
    bool firstStream;
    ZYLLocalInputDevices requested;
    Reply reply;
    std::optional<std::string> state;  // nothing: invalidResponse
    ZYLLocalInputDevices granted;
  };
  const ZYLLocalInputDevices none;
  const ZYLLocalInputDevices touch{.touchScreen = true};
  const ZYLLocalInputDevices mouseKeyboard{.mouse = true, .keyboard = true};
  // The positional values follow the order mouse, keyboard, gamepad, touch screen.
  const ZYLLocalInputDevices all{true, true, true, true};
  // This record describes the host itself, so neither its id nor its key is the requester's.
  auto otherDevice = test::pairRecord(host_, ZYLLocalRole::host).json();
  auto revoked = hostRecord();
  revoked["revoked"] = true;
  // Right device, but the record claims the player role, while a record kept by the host must say
  // host.
  auto sameRole = test::pairRecord(player_, ZYLLocalRole::player).json();
  auto anotherKey = hostRecord();  // this device's id, bound to a key it does not hold
  anotherKey["key"] = host_.identity.fingerprint();
  // A grant has to lie within both the request and the record. The touch screen is in the record
  // but not in kDesk, so it is refused. kDesk was requested, but its gamepad is missing from a
  // record with mouse and keyboard, so that is refused too. Mouse and keyboard pass both limits,
  // and an empty grant is valid. A record must come with "accepted" and must not come with
  // "pending".
  const std::vector<Case> cases = {
      {"committed", "pairingStatus", false, kDesk, {"committed"}, std::nullopt, none},
      {"pending", "requestPairing", false, kDesk, {"pending"}, "pending", none},
      {"pending with a record", "requestPairing", false, kDesk, {"pending", hostRecord()}, std::nullopt, none},
      {"declined", "requestPairing", false, kDesk, {"declined"}, "declined", none},
      {"accepted without record", "requestPairing", false, kDesk, {"accepted"}, std::nullopt, none},
      {"accepted pairing", "requestPairing", false, kDesk, {"accepted", hostRecord()}, "accepted", none},
      {"record of another device", "requestPairing", false, kDesk, {"accepted", otherDevice}, std::nullopt, none},
      {"record of this device under another key", "requestPairing", false, kDesk, {"accepted", anotherKey},
       std::nullopt, none},
      {"revoked record", "requestPairing", false, kDesk, {"accepted", revoked}, std::nullopt, none},
      {"record in this device's role", "requestPairing", false, kDesk, {"accepted", sameRole}, std::nullopt, none},
      {"first stream granting the touch screen", "requestFirstStream", true, kDesk,
       {"accepted", hostRecord(all, all), touch.json()}, std::nullopt, none},
      {"first stream granting more than the record", "requestFirstStream", true, kDesk,
       {"accepted", hostRecord(mouseKeyboard, all), kDesk.json()}, std::nullopt, none},
      {"first stream granting nothing", "requestFirstStream", true, kDesk,
       {"accepted", hostRecord(all, all), none.json()}, "accepted", none},
      {"first stream granting mouse and keyboard", "requestFirstStream", true, kDesk,
       {"accepted", hostRecord(mouseKeyboard, all), mouseKeyboard.json()}, "accepted", mouseKeyboard},
  };
  for (const auto& c : cases) {
    // The script holds c by reference, which works because the peer is destroyed at the end of
    // each round, before c moves on.
    test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host, [&](const Json&, std::size_t) { return c.reply; });
    const auto ctx = context(peer.port(), c.firstStream, c.requested);
    if (c.state) {
      const auto result = ZYLLocalPairing::exchange(request(c.command), std::nullopt, false, ctx);
      EXPECT_EQ(result.state, *c.state) << c.name;
      EXPECT_EQ(result.inputs, c.granted) << c.name;
      EXPECT_EQ(result.record.has_value(), c.reply.record.has_value()) << c.name;
    } else {
      try {
        ZYLLocalPairing::exchange(request(c.command), std::nullopt, false, ctx);
        // Reached when the exchange returned normally. ADD_FAILURE records the failure, and the
        // loop goes on to the remaining cases.
        ADD_FAILURE() << c.name << " was accepted";
      } catch (const ZYLControlError& error) {
        EXPECT_EQ(error.kind(), ZYLControlError::Case::invalidResponse) << c.name;
      }
    }
  }
}

TEST_F(LocalPairingExchange, CleanUpGoesOutWhileStopped) {
  test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host, [](const Json&, std::size_t) { return Reply{"cancelled"}; });
  std::stop_source stop;
  // The stop is requested before either exchange starts, so both see it from their first step.
  stop.request_stop();
  EXPECT_THROW(ZYLLocalPairing::exchange(request("cancelPairing"), std::nullopt, false, context(peer.port()),
                                         stop.get_token()),
               CancellationError);
  EXPECT_TRUE(peer.requests().empty());
  // The third argument marks this as clean-up, which lets the cancellation reach the host although
  // the caller's own token is already stopped.
  const auto result = ZYLLocalPairing::exchange(request("cancelPairing"), std::nullopt, true, context(peer.port()),
                                                stop.get_token());
  EXPECT_EQ(result.state, "cancelled");
  EXPECT_EQ(peer.commands(), std::vector<std::string>{"cancelPairing"});
}

TEST_F(LocalPairingExchange, IncomingStreamNeedsItsHostAtTheSameAddress) {
  test::ScriptedLocalPeer peer(host_, ZYLLocalRole::host, [](const Json&, std::size_t) { return Reply{"pending"}; });
  auto stream = std::make_shared<ZYLLocalIncomingStream>(ZYLDiscoveredHost{}, ZYLLocalTrustRecord{},
                                                         ZYLLocalFirstStream{}, ZYLLocalStreamSource{});
  // A copy that can be changed between the two attempts, as exchange reads the address and the
  // stream from it.
  auto ctx = context(peer.port());
  ctx.incoming = stream;
  ctx.address = "localhost";  // connects, but is not the address the connection reports
  EXPECT_THROW(ZYLLocalPairing::exchange(request("pairingStatus"), std::nullopt, false, ctx), ZYLSecurityError);
  ctx.address = "127.0.0.1";
  // The address is right now, so the closed stream is what ends the exchange, as a cancellation
  // instead of a security error.
  stream->close();
  EXPECT_THROW(ZYLLocalPairing::exchange(request("pairingStatus"), std::nullopt, false, ctx), CancellationError);
  // Both attempts connected or tried to, yet neither got as far as sending its request.
  EXPECT_TRUE(peer.requests().empty());
}

}  // namespace
}  // namespace zyl::core
