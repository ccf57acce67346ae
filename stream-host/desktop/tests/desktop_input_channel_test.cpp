// The input state of one desktop lease, driven frame by frame with a fake
// uptime clock and recording injection closures.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream-host/desktop/mac_desktop_input.hpp"
#include "stream-host/desktop/tests/failure_word.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::failureWord;

// Checks how MacDesktopInput answers control and input frames, and when it lets go of what it
// holds. lease() builds the object around closures that share the fixture's fields, so a test can
// end permission or move the clock between two frames and then read back the injected events and
// the releases. A typical test calls lease(), then capture(), and quotes the returned epoch in the
// batches that follow; frame() numbers whatever it sends. The counters run on across leases, so
// tests clear them or compare against a value read after the capture.
const std::string kSource(32, '5');
const std::string kOwner = "6f1c9f0e-8d1b-4c7a-9a55-2f3e1d0c4b6a";

Json key() { return Json{{"kind", "key"}, {"code", 30}, {"down", true}}; }
Json pointer() { return Json{{"kind", "absolute"}, {"x", 0.5}, {"y", 0.5}}; }
Json gamepad() { return Json{{"kind", "gamepad"}, {"player", 1}}; }
// Injection of these reports false or throws.
Json failing() { return Json{{"kind", "key"}, {"code", 31}, {"fail", true}}; }
// The injector looks for the presence of "fail" and "throw", not their values, so an event
// carrying either with false would still trigger it.
Json throwing() { return Json{{"kind", "key"}, {"code", 32}, {"throw", true}}; }

class DesktopInputChannel : public testing::Test {
 protected:
  // A lease's input with `mask`, bound to kOwner.
  MacDesktopInput& lease(int mask) {
    // The new object is built before the assignment destroys the previous one. A previous lease
    // that was still captured therefore adds to `neutrals` inside this call, which is why counts
    // are read after lease(), not before.
    input = std::make_unique<MacDesktopInput>(
        mask, kSource,
        [this](const Json& event) {
          // Recorded before the outcome is decided, so an event that fails or throws still counts
          // in calls.size().
          calls.push_back(event);
          if (!batchOpen) ++outsideBatch;
          if (event.contains("throw")) throw std::runtime_error("injection failed");
          // Permission ends after this event has been accepted. With permittedCalls at 1, the
          // first event still reports success and the second finds permission gone. The size is at
          // least 1 here, so 0 never matches.
          if (calls.size() == permittedCalls) permitted = false;
          return !event.contains("fail");
        },
        [this] { ++neutrals; }, [this] { return permitted; }, [] { return std::vector<std::string>{"0a01"}; },
        [this] { return now; },
        [this](bool open) {
          batchOpen = open;
          batchMarks.push_back(open);
        });
    // A frame is answered only for the bound owner, and frame() sends as kOwner, so the binding
    // has to come first.
    input->bind(kOwner);
    return *input;
  }

  Json frame(const Json& document, std::uint16_t kind = ExtensionWire::kControlRequest) {
    // The increment happens before sending, so afterwards `sequence` is the number of the frame
    // just sent. Every helper passes through here, including state() and epoch(), and each uses up
    // a number.
    return input->handle(document, {kind, 1, 0, ++sequence}, kOwner);
  }
  Json action(const std::string& op, const std::string& id, const std::string& owner = "user") {
    Json document{{"op", op}, {"actionId", id}};
    // Only a capture names an owner; the member is left out of the other operations.
    if (op == "capture") document["owner"] = owner;
    return frame(document);
  }
  Json state() { return frame(Json{{"op", "state"}}); }
  std::string epoch() { return state()["ownerEpoch"].get<std::string>(); }
  // Captures with a fresh action id and returns the new owner epoch.
  std::string capture() { return action("capture", actionID(++actions))["ownerEpoch"]; }
  // A well-formed action id: 32 hex digits.
  static std::string actionID(int n) {
    // Zero-pads the decimal form: 1024 becomes 28 zeros followed by 1024. Decimal digits are also
    // hex digits, so the result is well formed for any n that is not negative.
    std::string id = std::to_string(n);
    return std::string(32 - id.size(), '0') + id;
  }
  Json batch(const Json& events, const std::string& ownerEpoch, std::uint16_t kind = ExtensionWire::kInputRequest) {
    return frame(Json{{"op", "input"}, {"sourceGeneration", kSource}, {"ownerEpoch", ownerEpoch}, {"events", events}},
                 kind);
  }
  // The epoch is taken as Json so that a test can send it as a number instead of a string. The
  // sequence goes out as decimal text.
  Json inputStatus(const Json& ownerEpoch, std::uint64_t inputSequence) {
    return frame(Json{{"op", "inputStatus"}, {"ownerEpoch", ownerEpoch}, {"inputSequence", std::to_string(inputSequence)}});
  }

  std::chrono::nanoseconds now = 1h;
  std::uint64_t sequence = 0;
  // lease() does not reset this, so a test that clears it sets it back to true before it relies on
  // input again.
  bool permitted = true;
  // Compared with the size of `calls`, so `calls` has to be cleared before the batch whose
  // injections are to be counted.
  std::size_t permittedCalls = 0;  // permission ends after this many injections; 0: never
  std::vector<Json> calls;          // every event handed to the injector
  int neutrals = 0;
  int actions = 0;  // ids used by capture()
  bool batchOpen = false;
  std::vector<bool> batchMarks;  // each opening (true) and closing (false) of a batch
  int outsideBatch = 0;          // injections while no batch was open
  std::unique_ptr<MacDesktopInput> input;  // last: its destructor still reaches the counters
};

TEST_F(DesktopInputChannel, OneBindingOwnsTheLease) {
  // This local object hides the fixture's `input` and has its own closures. It is built without
  // the batch callback, which is optional.
  MacDesktopInput input(3, kSource, [](const Json&) { return true; }, [] {}, [] { return true; }, [] { return std::vector<std::string>{}; },
                        [] { return 1h; });
  const Json first = input.bind("a");
  // Binding alone enables nothing: the lease is ready and not blocked, but input stays off until a
  // capture.
  EXPECT_EQ(first, (Json{{"status", "ok"}, {"ownerEpoch", "2"}, {"sourceGeneration", kSource}, {"blocked", false},
                         {"inputEnabled", false}, {"ready", true}}));
  EXPECT_EQ(failureWord([&] { input.bind("b"); }), "channel_busy");
  EXPECT_EQ(failureWord([&] { input.handle(Json{{"op", "state"}}, {1, 1, 0, 1}, "b"); }), "channel_closed");
  input.disconnect("b");  // not the owner: nothing changes
  // The epoch is still 2, so neither the refused bind nor the foreign disconnect moved it.
  EXPECT_EQ(input.handle(Json{{"op", "state"}}, {1, 1, 0, 1}, "a")["ownerEpoch"], "2");

  input.disconnect("a");
  EXPECT_EQ(failureWord([&] { input.handle(Json{{"op", "state"}}, {1, 1, 0, 2}, "a"); }), "channel_closed");
  // A disconnect frees the lease for another owner. The epoch went from 2 to 4 across the
  // disconnect and the new bind, so an epoch quoted by "a" cannot match now.
  EXPECT_EQ(input.bind("b")["ownerEpoch"], "4");

  input.close();
  // Unlike a disconnect, a close is final: no new owner can bind, and the bound one gets no more
  // answers.
  EXPECT_EQ(failureWord([&] { input.bind("c"); }), "channel_busy");
  EXPECT_EQ(failureWord([&] { input.handle(Json{{"op", "state"}}, {1, 1, 0, 3}, "b"); }), "channel_closed");
}

TEST_F(DesktopInputChannel, ClosingOrDroppingACapturedLeaseReleasesOnce) {
  lease(3);
  capture();
  // Read after the capture, because taking the lease calls the neutral closure once itself.
  const int before = neutrals;
  input->close();
  EXPECT_EQ(neutrals, before + 1);
  input->close();
  EXPECT_EQ(neutrals, before + 1);
  EXPECT_EQ(failureWord([&] { state(); }), "channel_closed");
  // The close has already released, so the destructor must not do it a second time.
  input.reset();
  EXPECT_EQ(neutrals, before + 1);

  // Gone without a close, as when its service goes first.
  lease(3);
  capture();
  const int held = neutrals;
  input.reset();
  EXPECT_EQ(neutrals, held + 1);
}

TEST_F(DesktopInputChannel, MoreThanTwoSecondsOfSilenceEndsTheCapture) {
  const struct {
    std::chrono::nanoseconds silence;
    // The limit is inclusive: exactly 2 s of silence still passes, and one nanosecond more does
    // not.
    const char* status;
  } cases[] = {{2s, "applied"}, {2s + 1ns, "rejected"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.silence.count());
    lease(3);
    const std::string captured = capture();
    // The clock is never set back. The second case captures at 1h + 2s and sends at 1h + 4s + 1ns,
    // and its silence counts from its own capture.
    now += c.silence;
    const Json reply = batch(Json::array({key()}), captured);
    EXPECT_EQ(reply["status"], c.status);
    if (reply["status"] == "rejected") {
      EXPECT_EQ(reply["code"], "stale_owner");
      // Epochs are decimal strings, so they are compared as numbers; as text, "10" would sort
      // before "9".
      EXPECT_GT(std::stoull(reply["ownerEpoch"].get<std::string>()), std::stoull(captured));
    }
  }
}

TEST_F(DesktopInputChannel, InputStopsOnceInjectionIsNotPermitted) {
  lease(3);
  capture();
  const int before = neutrals;
  permitted = false;
  // No frame arrives here: the tick alone has to notice the lost permission and release.
  input->tick();
  EXPECT_EQ(neutrals, before + 1);
  const Json reply = state();
  EXPECT_EQ(reply["blocked"], true);
  EXPECT_EQ(reply["inputEnabled"], false);
}

TEST_F(DesktopInputChannel, ControlActions) {
  lease(3);
  // The rows run in order on one lease, and each depends on the state the earlier ones left. A
  // repeated id with the same operation is a replay that moves nothing, while the same id with
  // another operation is refused. Resuming does not restore the capture, so input stays off until
  // a new one is made.
  const struct {
    const char* name;
    std::function<Json()> send;
    const char* status;
    const char* code;  // of a rejected reply
    int epochStep;     // how the owner epoch moves
    bool enabled;      // afterwards
  } steps[] = {
      {"capture", [&] { return action("capture", actionID(1)); }, "completed", "", 1, true},
      {"the same capture again", [&] { return action("capture", actionID(1)); }, "completed", "", 0, true},
      {"its id for a release", [&] { return action("release", actionID(1)); }, "rejected", "invalid_request", 0, true},
      {"an id that is not one", [&] { return action("release", "A1"); }, "rejected", "invalid_request", 0, true},
      {"pause", [&] { return action("pause", actionID(2)); }, "completed", "", 1, false},
      {"capture while paused", [&] { return action("capture", actionID(3)); }, "rejected", "secure_desktop_blocked", 0, false},
      {"resume", [&] { return action("resume", actionID(4)); }, "completed", "", 1, false},
      {"capture for another owner", [&] { return action("capture", actionID(5), "system"); }, "rejected", "secure_desktop_blocked", 0, false},
      {"capture", [&] { return action("capture", actionID(6)); }, "completed", "", 1, true},
      {"release", [&] { return action("release", actionID(7)); }, "completed", "", 1, false},
      {"capture without permission",
       [&] {
         // Permission ends here, after the loop has read the epoch and the count. The step before
         // has released, so there is no capture to lose and both stay put.
         permitted = false;
         return action("capture", actionID(8));
       },
       "rejected", "secure_desktop_blocked", 0, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto before = std::stoull(epoch());
    const int neutralsBefore = neutrals;
    const Json reply = step.send();
    EXPECT_EQ(reply["status"], step.status);
    if (std::string(step.code).empty()) {
      EXPECT_FALSE(reply.contains("code"));
    } else {
      EXPECT_EQ(reply["code"], step.code);
    }
    EXPECT_EQ(std::stoull(reply["ownerEpoch"].get<std::string>()), before + step.epochStep);
    // Each step of the epoch goes with exactly one call of the neutral closure, and a refused or
    // replayed action causes neither.
    EXPECT_EQ(neutrals - neutralsBefore, step.epochStep);
    // Restored before the state is read, so that the answer shows what the action did and not the
    // missing permission.
    permitted = true;
    EXPECT_EQ(state()["inputEnabled"], step.enabled);
  }
  const auto status = [&](const std::string& id) {
    return frame(Json{{"op", "actionStatus"}, {"actionId", id}})["outcome"];
  };
  EXPECT_EQ(status(actionID(1)), "completed");
  EXPECT_EQ(status(actionID(2)), "completed");
  // A refused action leaves no entry. Id 1 still reads as completed above, although a release
  // tried to reuse it.
  EXPECT_EQ(status(actionID(3)), "unknown");
}

TEST_F(DesktopInputChannel, AFullActionLogOnlyReplays) {
  lease(3);
  // Ids 0 to 1023 are all new, and each capture is accepted although the lease is already
  // captured.
  for (int n = 0; n < 1024; ++n) ASSERT_EQ(action("capture", actionID(n))["status"], "completed") << n;
  const Json refused = action("capture", actionID(1024));
  EXPECT_EQ(refused["status"], "rejected");
  EXPECT_EQ(refused["code"], "channel_closed");
  // The oldest id is still answered, so the log refuses new ids when full and does not drop old
  // ones.
  EXPECT_EQ(action("capture", actionID(0))["status"], "completed");
}

TEST_F(DesktopInputChannel, InputBatches) {
  Json tooMany = Json::array();
  for (int i = 0; i < 33; ++i) tooMany.push_back(key());
  // A batch is checked as a whole before anything is injected: with a key followed by a controller
  // event on mask 3, not even the key goes through. "rejected" therefore means nothing was
  // injected, while "unknown" means injection had begun and stopped partway. The event that failed
  // or threw is included in `injected`.
  const struct {
    const char* name;
    int mask;
    Json events;
    const char* status;
    const char* code;
    std::size_t injected;  // calls of the injector
    std::size_t permittedCalls = 0;
  } cases[] = {
      {"all injected", 3, Json::array({key(), pointer()}), "applied", "", 2},
      {"a controller on a full grant", 7, Json::array({gamepad()}), "applied", "", 1},
      {"33 events", 3, tooMany, "rejected", "invalid_request", 0},
      {"no events", 3, Json::array(), "rejected", "invalid_request", 0},
      {"events that are not a list", 3, key(), "rejected", "invalid_request", 0},
      {"a controller on mask 3", 3, Json::array({key(), gamepad()}), "rejected", "scope_denied", 0},
      {"a key on a pointer grant", 1, Json::array({pointer(), key()}), "rejected", "scope_denied", 0},
      {"an unknown kind", 3, Json::array({key(), Json{{"kind", "touch"}}}), "rejected", "invalid_request", 0},
      {"an event that is not an object", 3, Json::array({key(), 7}), "rejected", "invalid_request", 0},
      {"the third event fails", 3, Json::array({key(), key(), failing(), key()}), "unknown", "", 3},
      {"an injection throws", 3, Json::array({key(), throwing(), key()}), "unknown", "", 2},
      {"permission lost after the first", 3, Json::array({key(), key()}), "unknown", "", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new lease, since a batch that is not applied ends the capture.
    lease(c.mask);
    const auto captured = capture();
    calls.clear();
    // Set after the capture and the clearing, so the count starts with this batch. In the last
    // case the first key makes calls.size() 1, permission ends, and the second key never reaches
    // the injector.
    permittedCalls = c.permittedCalls;
    const Json reply = batch(c.events, captured);
    // Without this, state() would report input off because of the permission, whatever the batch
    // did.
    permitted = true;
    EXPECT_EQ(reply["status"], c.status);
    if (std::string(c.code).empty()) {
      EXPECT_FALSE(reply.contains("code"));
    } else {
      EXPECT_EQ(reply["code"], c.code);
    }
    EXPECT_EQ(calls.size(), c.injected);
    // Anything but a fully applied batch ends the capture with a new epoch.
    const bool applied = std::string(c.status) == "applied";
    EXPECT_EQ(reply["ownerEpoch"] == captured, applied);
    EXPECT_EQ(state()["inputEnabled"], applied);
  }
}

TEST_F(DesktopInputChannel, BatchesQuotingTheWrongSourceOrOwner) {
  // The epoch after a first capture is "3", so the second row quotes "30", a readable number that
  // belongs to no capture. Sending the right value as a JSON number is a malformed request
  // instead, and so gets a different code.
  const struct {
    const char* name;
    std::function<Json(const std::string& captured)> send;
    const char* code;
  } cases[] = {
      {"another display generation",
       [&](const std::string& captured) {
         return frame(Json{{"op", "input"}, {"sourceGeneration", std::string(32, '6')}, {"ownerEpoch", captured},
                           {"events", Json::array({key()})}},
                      ExtensionWire::kInputRequest);
       },
       "stale_source"},
      {"another owner epoch", [&](const std::string& captured) { return batch(Json::array({key()}), captured + "0"); }, "stale_owner"},
      {"the epoch as a number",
       [&](const std::string& captured) {
         return frame(Json{{"op", "input"}, {"sourceGeneration", kSource}, {"ownerEpoch", std::stoull(captured)},
                           {"events", Json::array({key()})}},
                      ExtensionWire::kInputRequest);
       },
       "invalid_request"},
      {"sent as a control frame",
       [&](const std::string& captured) { return batch(Json::array({key()}), captured, ExtensionWire::kControlRequest); },
       "invalid_request"},
      // The liveness check before every frame ends the capture first.
      {"not permitted",
       [&](const std::string& captured) {
         permitted = false;
         return batch(Json::array({key()}), captured);
       },
       "stale_owner"},
      {"after a release",
       [&](const std::string&) {
         // The release returns the current epoch, so the batch quotes the right number and is
         // still refused: a matching epoch is not enough without a capture.
         const auto released = action("release", std::string(32, 'e'))["ownerEpoch"].get<std::string>();
         return batch(Json::array({key()}), released);
       },
       "stale_owner"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lease(3);
    const auto captured = capture();
    calls.clear();
    const int neutralsBefore = neutrals;
    const Json reply = c.send(captured);
    permitted = true;
    EXPECT_EQ(reply["status"], "rejected");
    EXPECT_EQ(reply["code"], c.code);
    EXPECT_TRUE(calls.empty());
    // A refused batch also releases what was held, so one wrong quote costs the sender its
    // capture.
    EXPECT_GT(neutrals, neutralsBefore);
    EXPECT_EQ(state()["inputEnabled"], false);
  }
}

TEST_F(DesktopInputChannel, ReceiptsAnswerInputStatus) {
  lease(3);
  const std::string captured = capture();
  batch(Json::array({key()}), captured);
  // Copied at once, because the next frame, even a status query, moves `sequence` on.
  const std::uint64_t first = sequence;
  batch(Json::array({key()}), captured);
  const std::uint64_t second = sequence;
  EXPECT_EQ(inputStatus(captured, first)["outcome"], "completed");
  EXPECT_EQ(inputStatus(captured, first + 100)["outcome"], "unknown");
  // Receipts are found by epoch and sequence together, so a known sequence under another epoch
  // finds nothing.
  EXPECT_EQ(inputStatus("1", first)["outcome"], "unknown");
  EXPECT_EQ(inputStatus(std::stoull(captured), first)["code"], "invalid_request");

  batch(Json::array({key(), failing()}), captured);
  // The argument is evaluated before frame() increments the counter, so it still names the batch
  // that failed.
  EXPECT_EQ(inputStatus(captured, sequence)["outcome"], "unknown");

  // The 1,025th batch pushes the first receipt out.
  const std::string recaptured = capture();
  // Two applied batches, the failed one and these 1,021 make 1,024, so the failed batch takes up a
  // receipt too. The first is still found under its old epoch, although the lease has been
  // captured again since.
  for (int n = 0; n < 1021; ++n) ASSERT_EQ(batch(Json::array({key()}), recaptured)["status"], "applied") << n;
  EXPECT_EQ(inputStatus(captured, first)["outcome"], "completed");
  batch(Json::array({key()}), recaptured);
  EXPECT_EQ(inputStatus(captured, first)["outcome"], "unknown");
  EXPECT_EQ(inputStatus(captured, second)["outcome"], "completed");
}

TEST_F(DesktopInputChannel, FeedbackOnlyForACapturedControllerGrant) {
  // The feedback closure returns "0a01" whenever asked, so its absence from a reply comes from the
  // mask or the missing capture, not from a lack of data.
  const struct {
    int mask;
    bool captured;
    bool feedback;
  } cases[] = {{7, true, true}, {7, false, false}, {3, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    lease(c.mask);
    if (c.captured) capture();
    const Json reply = state();
    EXPECT_EQ(reply.contains("feedback"), c.feedback);
    if (c.feedback) {
      EXPECT_EQ(reply["feedback"], Json::array({"0a01"}));
    }
  }
}

TEST_F(DesktopInputChannel, MalformedControlFramesChangeNothing) {
  lease(3);
  // One capture serves all the cases. A malformed control frame must leave it standing, whereas a
  // malformed batch ends it.
  const auto captured = capture();
  const struct {
    const char* name;
    Json document;
    std::uint16_t kind;
  } cases[] = {
      {"an unknown operation", Json{{"op", "reboot"}}, ExtensionWire::kControlRequest},
      {"state as an input frame", Json{{"op", "state"}}, ExtensionWire::kInputRequest},
      {"state with another member", Json{{"op", "state"}, {"x", 1}}, ExtensionWire::kControlRequest},
      {"capture without an owner", Json{{"op", "capture"}, {"actionId", std::string(32, 'c')}}, ExtensionWire::kControlRequest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json reply = frame(c.document, c.kind);
    // Compares the whole reply, so the epoch must be the captured one and no further member may
    // appear.
    EXPECT_EQ(reply, (Json{{"status", "rejected"}, {"ownerEpoch", captured}, {"code", "invalid_request"}}));
  }
  EXPECT_EQ(state()["inputEnabled"], true);
  // Without a readable "op" the frame is not answered at all.
  EXPECT_EQ(failureWord([&] { frame(Json{{"operation", "state"}}); }), "invalid_request");
}

// The injector reads the console and the display once per batch, inside
// these brackets: each batch that gets as far as asking must close them
// again, however it ends, or later checks would see stale devices.
TEST_F(DesktopInputChannel, EveryBatchThatAsksForPermissionIsBracketed) {
  // Mask 7 lets the controller event through, so the first case can be applied in full.
  lease(7);
  const struct {
    const char* label;
    Json events;
  } cases[] = {
      {"applied", Json::array({key(), pointer(), gamepad()})},
      {"an event not injected", Json::array({key(), failing()})},
      {"an event throwing", Json::array({throwing()})},
      {"malformed", Json::array()},
      {"not an object", Json::array({1})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Captured again in each round, because all the batches but the first end the capture they
    // quote.
    const std::string owner = capture();
    batchMarks.clear();
    batch(c.events, owner);
    // Exactly one opening and one closing, even when an injection throws between them.
    EXPECT_EQ(batchMarks, (std::vector<bool>{true, false}));
  }
  // Refused batches: after the permission check, then before it.
  lease(3);
  const std::string owner = capture();
  batchMarks.clear();
  EXPECT_EQ(batch(Json::array({gamepad()}), owner)["code"], "scope_denied");
  EXPECT_EQ(batchMarks, (std::vector<bool>{true, false}));
  batchMarks.clear();
  EXPECT_EQ(batch(Json::array({key()}), owner)["code"], "stale_owner");  // the refusal took the epoch
  EXPECT_TRUE(batchMarks.empty());
  // Covers all the injections of this test, the one that threw included: each came while a batch
  // was open.
  EXPECT_EQ(outsideBatch, 0);
}

}  // namespace
}  // namespace zyl::host
