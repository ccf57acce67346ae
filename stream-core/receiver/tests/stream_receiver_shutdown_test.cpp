// Ending a running stream from inside each of the receiver's handlers, on
// the thread that handler runs on (the decoder's, the presenter's, a
// loop's), against the fake host: dropping the last reference, stop() and
// stopByUser() each return at once and the receiver ends.
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "stream-core/receiver/tests/stream_receiver_start_support.hpp"

namespace zyl::test {
namespace {

using Clock = std::chrono::steady_clock;

// Both frame entries use the same handler. They differ in the pacing that runCase asks for, which
// decides the thread the handler runs on.
enum class Handler { frameLowestLatency, frameBalanced, streaming, streamEnd, gamepadOutput };
enum class Action { dropLastReference, stop, stopByUser };

const char* nameOf(Action action) {
  switch (action) {
    case Action::dropLastReference: return "drop the last reference";
    case Action::stop: return "stop()";
    case Action::stopByUser: return "stopByUser()";
  }
  // Reached only for a value outside the enum; the switch names each action and has no default.
  return "";
}

// What the acting handler shares with the test.
struct Scene {
  Handler handler;
  Action action;
  // Guards the owner reference, which the handler's thread and the test's thread both take or
  // copy.
  std::mutex mutex;
  std::shared_ptr<ZYLStreamReceiver> owner;  // the test's only reference
  std::atomic<bool> acted{false};
  std::promise<Clock::duration> returned;  // how long the action took inside the handler

  void act() {
    // A handler can be called many times, and an action may itself trigger another one. The first
    // call wins; a second set_value on the promise would throw.
    if (acted.exchange(true)) return;
    const auto began = Clock::now();
    std::shared_ptr<ZYLStreamReceiver> receiver;
    {
      std::lock_guard guard(mutex);
      // Dropping moves the test's reference out, while the other actions copy it so that the
      // receiver stays alive during the call. The lock ends with this block and is not held while
      // the receiver stops.
      receiver = action == Action::dropLastReference ? std::move(owner) : owner;
    }
    switch (action) {
      case Action::dropLastReference: receiver.reset(); break;  // the handler's caller holds the last one now
      case Action::stop: receiver->stop(); break;
      case Action::stopByUser: receiver->stopByUser(); break;
    }
    returned.set_value(Clock::now() - began);
  }
};

class StreamReceiverShutdownTest : public StreamReceiverStartTest {
 protected:
  void run(Handler handler) {
    for (const Action action : {Action::dropLastReference, Action::stop, Action::stopByUser}) {
      SCOPED_TRACE(nameOf(action));
      runCase(handler, action);
    }
  }

 private:
  void runCase(Handler handler, Action action) {
    std::vector<std::string> options{"--gamepad", "--seconds", "8"};
    // The stream end handler needs a host that hangs up by itself; in the other cases the action
    // has to end the stream.
    if (handler == Handler::streamEnd) options.insert(options.end(), {"--close-after", "1"});
    FakeHost host(tlsArguments(options));
    auto scene = std::make_shared<Scene>();
    scene->handler = handler;
    scene->action = action;
    // A marker for the receiver's lifetime. The statistics handler captures it, so it lives as
    // long as the receiver's configuration.
    auto sentinel = std::make_shared<int>(0);
    const std::weak_ptr<int> receiverAlive = sentinel;  // held by the receiver's handlers only

    ZYLStreamReceiver::Configuration configuration;
    configuration.identity = player;
    configuration.trustStore = core::ZYLTrustStore::create("test.shutdown");
    configuration.mediaCapabilities = everything();
    configuration.trustPolicy = core::ZYLPeerTrustPolicy::local([fingerprint = host.fingerprint](const std::string& f) {
      if (f != fingerprint) throw core::ZYLSecureTransportError::peerRejected();
    });
    configuration.permission = [] { return true; };
    const auto when = [scene](Handler h) {
      if (scene->handler == h) scene->act();
    };
    configuration.frameHandler = [when, handler](const core::ZYLVideoFrame::Ptr&) { when(handler); };
    configuration.stateHandler = [when](ZYLReceiverRuntimeState state, const std::string&) {
      if (state == ZYLReceiverRuntimeState::streaming) when(Handler::streaming);
    };
    configuration.frameCloseHandler = [when](const UUID&) { when(Handler::streamEnd); };
    configuration.outputHandler = [when](const core::ZYLGamepadOutput&) { when(Handler::gamepadOutput); };
    configuration.statisticsHandler = [sentinel](const core::ZYLStreamStatistics&) {};
    scene->owner = ZYLStreamReceiver::create(std::move(configuration));
    // Gives up the test's own reference. Kept, it would make receiverAlive look alive forever.
    sentinel.reset();

    const auto pacing = handler == Handler::frameBalanced ? core::FramePacing::balanced : core::FramePacing::lowestLatency;
    scene->owner->start(request(host.port), {false, pacing, 60, false, false}, uuid(1), std::nullopt, true);
    auto returned = scene->returned.get_future();
    // An ASSERT, because get() below would block without end if no handler had acted.
    ASSERT_EQ(returned.wait_for(15s), std::future_status::ready) << "the handler never acted";
    EXPECT_LT(returned.get(), 1s) << "the action waited inside the handler";

    if (action == Action::dropLastReference) {
      // Needs polling: the handler's caller still holds a reference when the action returns, and
      // the receiver goes once that call has unwound.
      EXPECT_TRUE(eventually([&] { return receiverAlive.expired(); }, 1s)) << "the receiver was not destroyed";
    } else {
      std::lock_guard guard(scene->mutex);
      // The owner is still there in this case, so a missing keyring shows that the stream was
      // stopped and not that the receiver was destroyed.
      EXPECT_FALSE(scene->owner->keyring(uuid(1))) << "still running";
    }
    // A host that hung up first has no connection left on which to see an exit message or a close.
    if (handler != Handler::streamEnd) {
      if (action == Action::stopByUser) {
        EXPECT_TRUE(host.waitFor("user-exit"));
      }
      EXPECT_TRUE(host.waitFor("closed")) << "the control connection stayed open";
    }
    // Checked before the remaining owner is released below, so after stop() or stopByUser() the
    // stop itself must have removed the key.
    EXPECT_EQ(core::ZYLMediaKeyring::keyedCount(), 0u) << "the media key outlived its stream";

    std::shared_ptr<ZYLStreamReceiver> last;
    {
      std::lock_guard guard(scene->mutex);
      // Empty after the dropping action, where the reset does nothing. Otherwise this takes the
      // last reference out, so that the receiver is destroyed outside the lock.
      last = std::move(scene->owner);
    }
    last.reset();
    // The handler's thread may hold its copy for a moment after reporting the duration, so the end
    // is awaited and not expected at once.
    EXPECT_TRUE(eventually([&] { return receiverAlive.expired(); }, 1s));
  }
};

TEST_F(StreamReceiverShutdownTest, FromTheFrameHandlerOnTheDecoderThread) { run(Handler::frameLowestLatency); }
TEST_F(StreamReceiverShutdownTest, FromTheFrameHandlerOnThePresenterThread) { run(Handler::frameBalanced); }
TEST_F(StreamReceiverShutdownTest, FromTheStreamingReport) { run(Handler::streaming); }
TEST_F(StreamReceiverShutdownTest, FromTheStreamEndOfAHostThatHungUp) { run(Handler::streamEnd); }
TEST_F(StreamReceiverShutdownTest, FromTheGamepadOutputHandler) { run(Handler::gamepadOutput); }

}  // namespace
}  // namespace zyl::test
