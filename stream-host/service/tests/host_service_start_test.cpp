// Start-up of the host service against the scripted fake worker: the order
// of its steps, the roll-back of a control port that cannot be bound, and
// the control port answering a player over mutual TLS.
#include <netinet/in.h>
#include <sys/socket.h>

#include <future>
#include <system_error>

#include "platform/unique_fd.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"

namespace zyl::host::host_service_test {
namespace {

// Holds a TCP port on every IPv4 address.
platform::UniqueFd occupy(std::uint16_t port) {
  // Close-on-exec keeps a worker process launched later from inheriting the socket and holding the
  // port beyond the test.
  platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // The checks stop at the first failure, so errno belongs to the call that failed. On success the
  // caller owns the socket and must keep it for as long as the port is to stay taken.
  if (!socket || ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), 1) != 0)
    throw std::system_error(errno, std::generic_category(), "occupy");
  return socket;
}

// Polls every 10 ms for about 5 s. The condition is tried before the deadline is looked at, so it
// runs at least once. It only sleeps between tries and does not run the main queue, so it suits
// conditions met on other threads.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

using HostServiceStart = HostServiceFixture;

TEST_F(HostServiceStart, ATakenControlPortFailsStartAfterTheWorkerAndRollsEverythingBack) {
  const auto held = occupy(HostControlServer::kPort);
  auto settings = options(HostControlServer::kPort, ExtensionWire::port);
  // Binding the same wildcard address and port as the held socket makes the collision certain.
  settings.controlAddress = "0.0.0.0";
  service = HostService::create(std::move(settings));
  EXPECT_THROW(service->start(), std::system_error);

  const auto actions = workerActions();
  ASSERT_TRUE(workerLaunched()) << "the worker is launched before the control server";
  // The worker was already running when the bind failed, so the roll-back has to shut it down as
  // well.
  EXPECT_NE(std::find(actions.begin(), actions.end(), "shutdown"), actions.end()) << "the worker is stopped";
  EXPECT_FALSE(service->controlPort());
  EXPECT_FALSE(service->desktopInputListening());
  EXPECT_FALSE(service->discoveryRunning());
  EXPECT_FALSE(service->timerRunning());
  // Longer than two periods of the 250 ms timer: one left running would have ticked by now.
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(service->ticks(), 0u);
  EXPECT_EQ(service->engine()->discoveryState(), "offline") << "no worker runs any more";
}

// Unlike the control port, the input port is optional: the host starts and can be found, but
// offers no input devices.
TEST_F(HostServiceStart, ATakenInputPortLeavesStartSuccessfulWithoutInput) {
  const auto held = occupy(ExtensionWire::port);
  auto settings = options(HostControlServer::kPort, ExtensionWire::port);
  settings.inputAddress = "0.0.0.0";
  service = HostService::create(std::move(settings));
  service->armForReceiver("ABCD", displayProfile(), ReceiverConnectionMode::physicalTV);
  ASSERT_NO_THROW(service->start());

  EXPECT_EQ(service->controlPort(), HostControlServer::kPort);
  EXPECT_FALSE(service->desktopInputListening());
  EXPECT_TRUE(service->discoveryRunning());
  EXPECT_EQ(service->desktopInputsAvailable(), 0);
  // More than one tick shows that the timer repeats.
  EXPECT_TRUE(eventually([&] { return service->ticks() > 1; })) << "the 250 ms timer runs";
  ASSERT_NO_THROW(service->start()) << "a second start returns at once";
}

TEST_F(HostServiceStart, AnIdentityThatFailsToLoadFailsStartBeforeTheWorkerIsLaunched) {
  auto settings = options();
  settings.identity = []() -> const ZYLDeviceIdentity& { throw std::runtime_error("no keychain"); };
  service = HostService::create(std::move(settings));
  EXPECT_THROW(service->start(), std::runtime_error);
  // No launch at all, as opposed to a launch rolled back, shows that the identity is loaded before
  // the worker is started.
  EXPECT_FALSE(workerLaunched());
  EXPECT_FALSE(service->controlPort());
}

TEST_F(HostServiceStart, TheAsynchronousStartCompletesOnTheMainQueueWithTheError) {
  auto settings = options();
  settings.identity = []() -> const ZYLDeviceIdentity& { throw std::runtime_error("no keychain"); };
  service = HostService::create(std::move(settings));
  // The outer optional tells "not called yet" from "called without an error", which a null
  // exception_ptr alone could not.
  std::optional<std::exception_ptr> result;
  service->start([&](std::exception_ptr error) {
    EXPECT_TRUE(platform::MainQueue::isCurrent());
    result = error;
  });
  // The completion arrives through the main queue, so the test has to pump it; blocking here would
  // keep the callback from running.
  ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
  EXPECT_THROW(std::rethrow_exception(*result), std::runtime_error);
}

TEST_F(HostServiceStart, ThePlayersInspectEnvelopeOverMutualTLSIsAnswered) {
  service = HostService::create(options());
  service->start();
  test::HostIdentity player;
  // Both ends authenticate: the player presents its own certificate and pins the host's
  // fingerprint. This player was never paired, and is answered all the same.
  ZYLTLSConnection connection("127.0.0.1", *service->controlPort(), player.parameters(host.fingerprint()));
  connection.start(10s);
  const auto envelope = ZYLLocalAccess::envelope("inspect", std::string(32, '1'), std::string(32, '2'), "player-1",
                                                 "player", "", host.fingerprint());
  // The newline ends the envelope; the reply is likewise read as one line, of at most 65536 bytes.
  connection.send(test::bytesOf(envelope.dump() + "\n"), 10s);
  const auto reply = platform::Json::parse(test::textOf(connection.readLine(65536, 10s)));
  EXPECT_EQ(reply["state"], "ready");
  // The player's fingerprint was not passed to the envelope, so the host has it from the TLS
  // handshake.
  EXPECT_EQ(reply["initiatorKey"], player.fingerprint());
  EXPECT_EQ(reply["targetId"], service->hostID());
}

TEST_F(HostServiceStart, AWorkerMediaSessionWithoutACastBindsHostWithNoAddress) {
  // Set before start(), because the worker takes its environment when it is launched.
  test::ScopedEnvironment events("ZYL_FAKE_WORKER_EVENTS", "1");
  service = HostService::create(options());
  int started = 0;
  int changed = 0;
  service->setOnSessionStarted([&] { ++started; });
  std::vector<std::string> statuses;
  service->setActivityChanged([&] { ++changed; });
  service->setOnStatus([&](const std::string& text) { statuses.push_back(text); });
  service->start();
  ASSERT_TRUE(pumpUntil([&] { return service->activity().has_value(); }));
  // The wait ends as soon as an activity exists; events still queued behind it are handled here,
  // before the counters and texts are compared.
  mainQueue.runPending();
  const auto activity = *service->activity();
  EXPECT_EQ(activity.name, "Host");
  EXPECT_EQ(activity.address, "");
  EXPECT_EQ(activity.accessCode, "");
  // "desktopStarted" of a generation no desktop session runs is ignored.
  EXPECT_EQ(started, 1);
  EXPECT_GE(changed, 1);
  const auto snapshot = service->state().current();
  ASSERT_TRUE(snapshot->activity);
  // The published snapshot and the direct getter must describe the same activity.
  EXPECT_EQ(snapshot->activity->id, activity.id);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Engine siap", ""}));
  EXPECT_EQ(snapshot->status, "");
}

// The worker's "desktopStarted" names an authorization generation: only the
// desktop session running now tells the window a session started.
TEST_F(HostServiceStart, ADesktopStartOfAnotherGenerationTellsTheWindowNothing) {
  test::ScopedEnvironment events("ZYL_FAKE_WORKER_EVENTS", "1");  // "desktopStarted" for "generation-1"
  struct Case {
    const char* name;
    const char* running;
    int started;  // the worker's own "started" counts once in every case
  };
  // The worker's script is the same in both rounds and names "generation-1". With that generation
  // running, "started" and "desktopStarted" count 1 + 1 = 2; with "generation-2" only the first
  // counts, giving 1.
  const Case cases[] = {
      {"the running session's generation", "generation-1", 2},
      {"another generation", "generation-2", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    releaseService();
    mainQueue.runPending();
    // The old service is released first, so its worker no longer writes to the log when it is
    // removed.
    std::filesystem::remove(logPath());
    service = HostService::create(options());
    int started = 0;
    bool ended = false;
    service->setOnSessionStarted([&] { ++started; });
    service->setOnSessionEnded([&] { ended = true; });
    service->start();
    // The worker's events wait on the main queue: the desktop session is
    // running by the time they are read.
    HostServiceDesktopTestAccess::setDesktop(*service, "binding-1", "session-1", c.running);
    // The end is the worker's last event, so once it has been seen the number of starts is final,
    // even where the expected outcome is that nothing more was counted.
    ASSERT_TRUE(pumpUntil([&] { return ended; })) << "the worker's last event never came";
    EXPECT_EQ(started, c.started);
  }
}

}  // namespace
}  // namespace zyl::host::host_service_test
