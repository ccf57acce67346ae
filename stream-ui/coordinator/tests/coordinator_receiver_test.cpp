// The runtime states the receiver role reports, applied to the presentation,
// and the service's questions to the main queue.
#include <future>
#include <thread>

#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "stream-ui/coordinator/tests/incoming_stream_support.hpp"

namespace zyl::ui {
namespace {

using core::ZYLReceiverRuntimeState;
using test::CoordinatorFixture;
using T = ZYLMobileCoordinatorTesting;
using namespace std::chrono_literals;

// Holds the receiver service's start, so the role is built but opens no port.
using HeldOpening = test::HeldListening;

// Both helpers run on the test's thread and turn the main queue themselves. A test that calls
// makeBuilt ends with endOpening, so that the held start fails while its coordinator still exists.
class CoordinatorReceiverStates : public CoordinatorFixture {
 protected:
  // The record starts with a notice, a video format, "trackpad" and an available gamepad, so that
  // a state which clears them differs visibly from one which leaves them alone.
  std::shared_ptr<ZYLMobileCoordinator> makeBuilt(const HeldOpening& opening, std::optional<std::string> selected) {
    auto record = startingRecord();
    record.devices = {ZYLDevicePresentation("host-1", "Studio", "192.168.1.30", ZYLDevicePlatform::windows,
                                            ZYLDeviceState::connecting, false, false)};
    record.selectedDeviceID = std::move(selected);
    record.searchMessage = "before";
    record.connectionNotice = ZYLConnectionNotice("n-1", ZYLConnectionNoticeKind::connecting, "Connecting", "");
    record.videoFormat = ZYLVideoFormat{1280, 720, 0x34323076, false};
    record.requestedTouchControlMode = "trackpad";
    record.gamepadAvailable = true;
    auto made = environment();
    made.receiverNetwork = opening.hook();
    auto coordinator = ZYLMobileCoordinator::create(ZYLUIRole::player, std::move(record), defaults(), trust,
                                                    scripted.scanner(), std::move(made));
    T::startReceiver(*coordinator);
    // The start has not finished when startReceiver returns, so the queue is run until the service
    // exists. It is then built but still held in its opening.
    runUntil([&] { return T::service(*coordinator) != nullptr; });
    return coordinator;
  }
  // Ends the held start while the coordinator lives: it fails, and its
  // service goes.
  void endOpening(HeldOpening& opening, ZYLMobileCoordinator& coordinator) {
    opening.release();
    runUntil([&] { return T::service(coordinator) == nullptr; });
  }
};

TEST_F(CoordinatorReceiverStates, EachStateAsTheTableSaysAndTheSameWhenAppliedTwice) {
  const std::string prefix = ZYLMobileCoordinator::decoderLinePrefix();
  // The streaming row builds its expected text from this same function, so the literal is pinned
  // here once. Otherwise a changed prefix would pass unnoticed.
  EXPECT_EQ(prefix, "FFmpeg software decode \u00B7 ");
  // `card` holds only for a selected device. `streamCleared` covers three fields together: the
  // video format, the requested touch mode and the gamepad. An error with an empty message gives
  // an empty search message, not an absent one, and a fixed decoder sentence. Ready leaves
  // `streaming` true, while an error ends it.
  const struct Row {
    const char* what;
    ZYLReceiverRuntimeState state;
    std::string message;
    bool streamingBefore;
    ZYLReceiverState receiverState;
    bool streaming;
    std::optional<std::string> searchMessage;
    std::string decoder;
    ZYLDeviceState card;
    bool noticeKept;
    bool streamCleared;
  } rows[] = {
      {"starting", ZYLReceiverRuntimeState::starting, "Starting", false, ZYLReceiverState::starting, false, "before",
       "No active decoder session", ZYLDeviceState::connecting, true, false},
      {"ready after streaming", ZYLReceiverRuntimeState::ready, "Ready to receive stream", true,
       ZYLReceiverState::ready, true, "before", "No active decoder session", ZYLDeviceState::online, true, false},
      {"streaming", ZYLReceiverRuntimeState::streaming, "HEVC \u00B7 1920\u00D71080 \u00B7 60 FPS", false,
       ZYLReceiverState::ready, true, "before", prefix + "HEVC \u00B7 1920\u00D71080 \u00B7 60 FPS",
       ZYLDeviceState::busy, false, false},
      {"error without a message", ZYLReceiverRuntimeState::error, "", true, ZYLReceiverState::error, false, "",
       "Decoder stopped with an error", ZYLDeviceState::online, true, true},
      {"error", ZYLReceiverRuntimeState::error, "Host went away", true, ZYLReceiverState::error, false,
       "Host went away", "Host went away", ZYLDeviceState::online, true, true},
  };
  // The second pass selects no device: the card then stays connecting in every row, while all the
  // other expectations remain the same.
  for (const bool selected : {true, false}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (selected ? ", selected" : ", nothing selected"));
      HeldOpening opening;
      const auto coordinator = makeBuilt(opening, selected ? std::optional<std::string>("host-1") : std::nullopt);
      auto record = *coordinator->presentation();
      // The streaming and error rows start from the opposite of their expected value, so a state
      // that left the flag untouched would fail. The ready row starts from true to show that ready
      // does not end a stream.
      record.streaming = row.streamingBefore;
      T::setPresentation(*coordinator, record);

      T::receiverStateChanged(*coordinator, row.state, row.message);
      const auto once = coordinator->presentation();
      EXPECT_EQ(once->receiverState, row.receiverState);
      EXPECT_EQ(once->streaming, row.streaming);
      EXPECT_EQ(once->searchMessage, row.searchMessage);
      EXPECT_EQ(T::decoderDiagnostic(*coordinator), row.decoder);
      EXPECT_EQ(once->devices.at(0).state(), selected ? row.card : ZYLDeviceState::connecting);
      EXPECT_EQ(once->connectionNotice.has_value(), row.noticeKept);
      EXPECT_EQ(once->videoFormat.has_value(), !row.streamCleared);
      EXPECT_EQ(once->requestedTouchControlMode, row.streamCleared ? "directTouch" : "trackpad");
      // The mode in use is separate from the requested one in the record: it is "directTouch" even
      // in rows where the record still asks for "trackpad".
      EXPECT_EQ(T::touchControlMode(*coordinator), "directTouch");
      EXPECT_EQ(once->gamepadAvailable, !row.streamCleared);

      // As the stream receiver reports it: to the service, whose own
      // handler applies it once more in a later task.
      T::service(*coordinator)->updateStreamingState(row.state, row.message);
      T::receiverStateChanged(*coordinator, row.state, row.message);
      // Runs the service handler's queued task before the comparison. Without this the later
      // application would not be covered.
      mainQueue.runPending();
      EXPECT_EQ(*coordinator->presentation(), *once);
      EXPECT_EQ(T::decoderDiagnostic(*coordinator), row.decoder);
      // Comes after the comparisons because the failing start writes its own search message.
      endOpening(opening, *coordinator);
    }
  }
}

TEST_F(CoordinatorReceiverStates, ASecondStartBuildsNothingWhileTheFirstServiceExists) {
  HeldOpening opening;
  const auto coordinator = makeBuilt(opening, std::nullopt);
  const auto service = T::service(*coordinator);
  const auto receiver = T::streamReceiver(*coordinator);
  ASSERT_TRUE(receiver);
  T::startReceiver(*coordinator);
  // Gives anything the second start may have queued its turn, so the pointer comparisons below do
  // not pass merely because the work is still waiting.
  mainQueue.runPending();
  EXPECT_EQ(T::service(*coordinator), service);
  EXPECT_EQ(T::streamReceiver(*coordinator), receiver);
  endOpening(opening, *coordinator);
  EXPECT_EQ(T::streamReceiver(*coordinator), receiver) << "a failed start keeps the stream receiver";
  EXPECT_EQ(coordinator->presentation()->searchMessage, "Receiver failed: never opened");
}

TEST_F(CoordinatorReceiverStates, AStreamRequestWaitingWhileTheCoordinatorGoesIsRefusedAtOnce) {
  HeldOpening opening;
  auto coordinator = makeBuilt(opening, std::nullopt);
  // The service as its connection threads hold it, with the coordinator's handlers.
  const auto service = T::service(*coordinator);
  // `service` had to be taken before this call, which returns only once the coordinator has no
  // service. From here the test's own copy is what admitCast is called on.
  endOpening(opening, *coordinator);
  // The bound never passes on its own: only the release can answer.
  platform::ScopedTestClock clock;
  // The client id and host address repeat the two arguments passed to admitCast below. The token
  // travels as a string, the port and sizes as numbers.
  const platform::Json body{{"hostAddress", "192.0.2.10"}, {"port", 48300},        {"clientId", "host-1"},
                            {"hostName", "Desk"},          {"width", 1920},        {"height", 1080},
                            {"fps", 60},                   {"hostPlatform", "windows"}, {"transportToken", "42"}};
  // The loop below takes a non-empty queue as the sign that the question was asked, so older tasks
  // must be gone first.
  mainQueue.runPending();
  auto admitted =
      std::async(std::launch::async, [&] { return service->admitCast(body.dump(), "host-1", "192.0.2.10"); });
  while (mainQueue.pendingCount() == 0) std::this_thread::yield();  // the question waits for the main queue
  // The question is queued but has not run, and the test clock stands still, so neither an answer
  // nor the time limit can end the wait.
  coordinator.reset();
  // A plain get, with nobody running the main queue: the refusal must reach the connection thread
  // without a turn of it.
  const auto reply = admitted.get();
  EXPECT_EQ(reply.status, 422);
  EXPECT_EQ(reply.body, (platform::Json{{"error", "receiver_unavailable"}}));
  // Whatever is still queued now runs with the coordinator gone.
  mainQueue.runPending();
}

// ---- The service's questions to the main queue ----

// A task that answers only when the test gives its answer.
platform::MainTask<int> answerOf(platform::OneShot<int> shot, std::shared_ptr<bool> cancelled) {
  try {
    co_return co_await shot;
  } catch (const platform::CancellationError&) {
    *cancelled = true;
    // Rethrown because there is no int to return here; leaving the handler normally would run off
    // the end of a coroutine that owes a value.
    throw;
  }
}

// These tests need no coordinator. A std::async thread plays the connection thread that asks, and
// the test's thread plays the main queue, which moves only when runPending is called.
class CoordinatorServiceWaits : public ::testing::Test {
 protected:
  // Runs the main queue until `done` is ready.
  template <class F>
  auto runUntilReady(std::future<F>& done) {
    // Calling get at once would block the only thread that runs the queue, and the answer needs
    // its turns. The loop yields only when nothing was there to run.
    while (done.wait_for(0s) != std::future_status::ready) {
      if (mainQueue.runPending() == 0) std::this_thread::yield();
    }
    return done.get();
  }
  platform::TestMainQueue mainQueue;
};

TEST_F(CoordinatorServiceWaits, TheMainQueuesAnswerComesBack) {
  const auto waits = ZYLMainQueueWaits::create(30s);
  platform::OneShot<int> shot;
  const auto cancelled = std::make_shared<bool>(false);
  auto asked = std::async(std::launch::async, [&] {
    return waits->ask<int>([&]() -> std::optional<platform::MainTask<int>> { return answerOf(shot, cancelled); });
  });
  while (mainQueue.runPending() == 0) std::this_thread::yield();
  // Given only after a turn of the queue has started the task, so the value reaches a coroutine
  // that is already waiting. `asked` is declared after `shot`, and a std::async future waits for
  // its thread when destroyed, so the references in the lambda stay valid.
  shot.give(7);
  EXPECT_EQ(runUntilReady(asked), 7);
  EXPECT_FALSE(*cancelled);

  // No one to answer: nothing, at once.
  auto nobody = std::async(std::launch::async, [&] {
    return waits->ask<int>([]() -> std::optional<platform::MainTask<int>> { return std::nullopt; });
  });
  EXPECT_EQ(runUntilReady(nobody), std::nullopt);
}

TEST_F(CoordinatorServiceWaits, ClosingReleasesAWaitingQuestionAndCancelsItsTask) {
  const auto waits = ZYLMainQueueWaits::create(30s);
  platform::OneShot<int> shot;
  const auto cancelled = std::make_shared<bool>(false);
  auto asked = std::async(std::launch::async, [&] {
    return waits->ask<int>([&]() -> std::optional<platform::MainTask<int>> { return answerOf(shot, cancelled); });
  });
  while (mainQueue.runPending() == 0) std::this_thread::yield();  // the task waits for its answer
  waits->close();
  // Read without running the queue: close itself must wake the asking thread.
  EXPECT_EQ(asked.get(), std::nullopt);
  // The cancellation reaches the waiting coroutine in a main queue turn, so the flag is checked
  // only after this.
  mainQueue.runPending();
  EXPECT_TRUE(*cancelled);

  const auto started = std::make_shared<bool>(false);
  auto later = std::async(std::launch::async, [&] {
    return waits->ask<int>([started]() -> std::optional<platform::MainTask<int>> {
      *started = true;
      return std::nullopt;
    });
  });
  EXPECT_EQ(later.get(), std::nullopt) << "answered at once, without the main queue";
  mainQueue.runPending();
  EXPECT_FALSE(*started);
}

TEST_F(CoordinatorServiceWaits, AMainQueueThatNeverAnswersHoldsTheThreadOnlyUntilTheBound) {
  // Set up before the question is asked, so that its deadline counts in test time and 30 seconds
  // pass without real waiting.
  platform::ScopedTestClock clock;
  const auto waits = ZYLMainQueueWaits::create(30s);
  const auto started = std::make_shared<bool>(false);
  auto asked = std::async(std::launch::async, [&] {
    return waits->ask<int>([started]() -> std::optional<platform::MainTask<int>> {
      *started = true;
      return std::nullopt;
    });
  });
  while (mainQueue.pendingCount() == 0) std::this_thread::yield();  // asked: its deadline is set
  clock.advance(29s);
  // 29 of the 30 seconds have passed, so the thread must still be held; the next second reaches
  // the bound and releases it with nothing.
  EXPECT_EQ(asked.wait_for(0s), std::future_status::timeout);
  clock.advance(1s);
  EXPECT_EQ(asked.get(), std::nullopt);
  // The question is still in the queue after its asker has left. Its turn comes now and must not
  // call the lambda.
  mainQueue.runPending();
  EXPECT_FALSE(*started) << "a question given up is never started";
}

}  // namespace
}  // namespace zyl::ui
