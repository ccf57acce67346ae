// Diagnostics: the findings written at once, then the hosts of the last scan
// probed and speed-tested on loopback (scripted TLS line and plain HTTP
// hosts, a closed port, and the system's own host service), one line each.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"
#include "stream-core/control/network_measurement.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "tests/support/control_test_peer.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/host_peer_events.hpp"
#include "tests/support/private_network.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::ui {
namespace {

using platform::Json;
using test::CoordinatorFixture;
using T = ZYLMobileCoordinatorTesting;
using Identity = ZYLMobileCoordinator::Identity;

// The phone test writes its Content-Length out as 4194304, so this constant has to stay equal to 4
// * 1024 * 1024 for header and body to agree.
constexpr std::int64_t kFourMiB = core::ZYLControlClient::kLargestNetworkTest;
// The dot takes two bytes in UTF-8, which is why the helpers below step over the separator with
// size() and not a typed count.
const std::string kDot = " \u00B7 ";

platform::UniqueFd loopbackSocket(std::uint16_t& port, bool listening) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The steps run left to right and stop at the first failure. getsockname must come after bind,
  // because only then does the address hold the port the kernel chose.
  if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listening && ::listen(fd.get(), 8) != 0) ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no loopback socket");
  port = ntohs(address.sin_port);
  return fd;
}

// A port nobody listens on: bound, never listening, so connections are refused.
struct ClosedPort {
  // Must stay declared before `held`: that member's initialiser writes the port through a
  // reference, and in the other order this zero would overwrite it.
  std::uint16_t port = 0;
  // Keeping the socket open reserves the port, so no other process can start listening there while
  // the test expects a refusal.
  platform::UniqueFd held = loopbackSocket(port, false);
};

// A phone host's plain HTTP download: every connection is read to the end
// of its request head (a probe sends none and just closes) and the ones that
// asked get `answer`.
class PlainHost {
 public:
  // The socket is already listening when the constructor returns, so a client may connect before
  // the thread reaches its first accept; the connection waits in the queue.
  explicit PlainHost(std::string answer) : listener_(loopbackSocket(port_, true)) {
    // The thread keeps `this`, so the object has to stay where it was built. It serves one
    // connection at a time, and the next one waits until the current one is closed.
    thread_ = std::jthread([this, answer = std::move(answer)] {
      for (;;) {
        // Fails once the destructor has shut the listener down, and that empty descriptor is the
        // loop's only way out.
        platform::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) return;
        std::string request;
        char piece[1024];
        // A request head can arrive in several pieces. Searching the whole collected text also
        // finds an end marker that was split between two reads.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const auto count = ::read(connection.get(), piece, sizeof piece);
          if (count <= 0) break;
          request.append(piece, static_cast<std::size_t>(count));
        }
        // A connection closed without a full head, as a bare probe does, gets no answer; the loop
        // moves on to the next connection.
        if (request.find("\r\n\r\n") == std::string::npos) continue;
        for (std::size_t sent = 0; sent < answer.size();) {
          // A send may take only part of four megabytes, so `sent` moves on by what was accepted.
          // MSG_NOSIGNAL turns a client that hung up early into an error return instead of a
          // SIGPIPE that would end the test process.
          const auto count = ::send(connection.get(), answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
          if (count <= 0) break;
          sent += static_cast<std::size_t>(count);
        }
      }
    });
  }
  // Wakes the thread out of its blocking accept. The members are destroyed after this body, and
  // joining the thread would wait forever if the listener were still accepting.
  ~PlainHost() { ::shutdown(listener_.get(), SHUT_RDWR); }
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_ = 0;
  platform::UniqueFd listener_;
  // Declared last so that it starts after the listener exists and is joined before the listener's
  // descriptor is closed.
  std::jthread thread_;
};

// The id must be the one the test trusted for that peer. The system defaults to "windows", used
// for the TLS line hosts; the plain HTTP host is passed as "android".
core::ZYLDiscoveredHost loopbackHost(std::string id, std::string name, std::uint16_t port,
                                     std::string os = "windows") {
  auto made = test::host(std::move(id), std::move(name), std::move(os), "online", "127.0.0.1");
  made.controlPort = port;
  return made;
}

// Keeps empty pieces: "a\nb" gives two lines and "a\n" gives "a" and "". A stray newline at the
// end therefore shows up as a wrong line count.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    // On the last line `end` is npos, so the length is huge and substr cuts it to what is left.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// "<name> · <n> ms · <rest>", with n a whole number: the rest, or nothing.
std::optional<std::string> afterConnectTime(const std::string& line, const std::string& name) {
  // With the name "Desk", the line "Desk · 3 ms · 812.4 Mbps" gives "812.4 Mbps". The time itself
  // is not returned, since it differs from run to run.
  const std::string head = name + kDot;
  if (!line.starts_with(head)) return std::nullopt;
  std::size_t at = head.size();
  const std::size_t digits = at;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  const std::string unit = " ms" + kDot;
  // The first test refuses a line without digits. If the line ends right after them, `at` equals
  // its size, which compare accepts, so the result is nothing and not an exception.
  if (at == digits || line.compare(at, unit.size(), unit) != 0) return std::nullopt;
  return line.substr(at + unit.size());
}

bool isSpeed(const std::string& rest) {
  // "%.1f Mbps"
  const auto dot = rest.find('.');
  // Exactly one decimal: in "812.4 Mbps" the dot is at 3, and 3 + 2 + 5 is the full length of 10.
  // The length is checked before the character after the dot is read, so that index exists. What
  // stands before the dot is not checked to be a number.
  return rest.ends_with(" Mbps") && dot != std::string::npos && dot > 0 && rest.size() == dot + 2 + 5 &&
         std::isdigit(static_cast<unsigned char>(rest[dot + 1]));
}

// Leaves the receivers and the rest of the snapshot at their defaults, so the hosts alone decide
// what a run tests.
core::ZYLDiscoverySnapshot snapshotOf(std::vector<core::ZYLDiscoveredHost> hosts) {
  core::ZYLDiscoverySnapshot made;
  made.hosts = std::move(hosts);
  return made;
}

// Adds to the shared fixture a second device identity for scripted hosts and the means to wait for
// a diagnostics run. A test sets the snapshot, starts the run, then calls finishRun before reading
// the final text.
class CoordinatorDiagnostics : public CoordinatorFixture {
 protected:
  // Tests call this before lineHost, because the scripted peer is given the client's identity when
  // it is built. A failure throws, which ends the test at once.
  Identity identityOf(ZYLMobileCoordinator& coordinator) {
    auto outcome = finish(T::identity(coordinator));
    if (!std::holds_alternative<Identity>(outcome)) throw std::runtime_error("no identity");
    return std::get<Identity>(outcome);
  }
  // A scripted desktop host on a TLS line port that the coordinator trusts.
  std::unique_ptr<zyl::test::ControlPeer> lineHost(const core::ZYLDeviceIdentity& client, const std::string& id) {
    // Scripted hosts share the fixture's one host identity; trusting its fingerprint under `id` is
    // what ties it to a discovered host, so both must use the same id.
    auto peer = std::make_unique<zyl::test::ControlPeer>(zyl::test::ControlPeer::Mode::line, hostIdentity, client);
    zyl::test::trustDevice(*trust, hostIdentity.fingerprint(), id);
    return peer;
  }
  std::string hostsText(const ZYLMobileCoordinator& coordinator) const {
    return coordinator.presentation()->diagnostics.hostReachability();
  }
  // Runs the main queue until the run's last write (its task has ended).
  void finishRun(ZYLMobileCoordinator& coordinator) {
    // The task is fetched once, so this waits for the run that is current now. After two starts
    // that is the second one; an earlier run needs its own handle, taken before it was replaced.
    const auto running = T::diagnosticsTask(coordinator);
    runUntil([&] { return running.done(); });
  }

  // Declared before the identity, whose keychain lies inside this folder, so the folder is made
  // first and removed last.
  zyl::test::TempFolder folder;
  core::ZYLDeviceIdentity hostIdentity{"test.line-host", platform::Keychain(folder.path() / "line-host")};
};

// One host of each kind in a single run: a TLS line host, a port that refuses, and a plain HTTP
// phone. The lines must follow the snapshot's order, whichever host answers first.
TEST_F(CoordinatorDiagnostics, ThreeHostsAreAnnouncedThenGetOneLineEachInOrder) {
  const auto coordinator = make();
  const auto identity = identityOf(*coordinator);
  auto desk = lineHost(*identity, "desk-1");
  // The reply is one JSON line, a newline, then exactly as many bytes as contentLength announces.
  desk->respond(Json{{"status", "ok"}, {"contentLength", kFourMiB}}.dump() + "\n" + std::string(kFourMiB, 'z'));
  const ClosedPort closed;
  PlainHost phone("HTTP/1.1 200 OK\r\nContent-Length: 4194304\r\n\r\n" + std::string(kFourMiB, 'p'));
  T::setSnapshot(*coordinator, snapshotOf({loopbackHost("desk-1", "Desk", desk->port()),
                                           loopbackHost("gone-1", "Gone", closed.port),
                                           loopbackHost("phone-1", "Phone", phone.port(), "android")}));

  coordinator->runDiagnostics();
  // Checked before the main queue has run again, so the announcement has to be written inside
  // runDiagnostics itself and not by its task.
  EXPECT_EQ(hostsText(*coordinator), "Testing 3 Host(s) on the local network\u2026");
  finishRun(*coordinator);
  const auto lines = linesOf(hostsText(*coordinator));
  // Stops the test here on a wrong count, because the lines are read by index below.
  ASSERT_EQ(lines.size(), 3u) << hostsText(*coordinator);
  const auto deskRest = afterConnectTime(lines[0], "Desk");
  ASSERT_TRUE(deskRest) << lines[0];
  EXPECT_TRUE(isSpeed(*deskRest)) << lines[0];
  EXPECT_EQ(lines[1], "Gone" + kDot + "unreachable");
  const auto phoneRest = afterConnectTime(lines[2], "Phone");
  ASSERT_TRUE(phoneRest) << lines[2];
  EXPECT_TRUE(isSpeed(*phoneRest)) << lines[2];

  // The desk was asked for the largest download, as this device.
  const auto asked = desk->nextRequest();
  ASSERT_TRUE(asked);
  const auto line = platform::parseJson(*asked);
  EXPECT_EQ(line.at("command"), "networkTest");
  EXPECT_EQ(line.at("responseLength"), kFourMiB);
  EXPECT_EQ(line.at("receiverId"), T::localDeviceID(*coordinator));
}

TEST_F(CoordinatorDiagnostics, OurOwnHostServiceIsReachableButServesNoSpeedTest) {
  if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "a network of the test process's own needs root";
  const auto coordinator = make();
  const auto identity = identityOf(*coordinator);
  // Port 0 lets the child choose its own control port; the "ready" event reports the number, and
  // it is read from there below.
  zyl::test::ChildProcess peer(ZYL_TEST_HOST_PEER, {"--control-port", "0"}, {}, true);
  const auto ready = zyl::test::awaitHostEvent(peer, &mainQueue, "ready");
  ASSERT_TRUE(ready.contains("hostId")) << "the host peer never came up";
  const std::string studioID = ready.at("hostId");
  // The key comes from the child's own event, and it has to be trusted before the direct request
  // and the run, which both connect to this host.
  zyl::test::trustDevice(*trust, ready.at("hostKey"), studioID);
  const auto studio = loopbackHost(studioID, "Studio", ready.at("controlPort").get<std::uint16_t>());
  // What its control port answers a speed test, asked directly.
  std::exception_ptr refusal;
  // The refusal is caught and kept so that the expected line can be built from the same error,
  // without fixing its wording in this test.
  try {
    core::ZYLControlClient::networkTest(studio, "probe", kFourMiB, *identity, trust);
  } catch (...) {
    refusal = std::current_exception();
  }
  ASSERT_TRUE(refusal) << "the host served a speed test";

  auto desk = lineHost(*identity, "desk-1");
  desk->respond(Json{{"status", "ok"}, {"contentLength", kFourMiB}}.dump() + "\n" + std::string(kFourMiB, 'z'));
  const ClosedPort closed;
  // The refused speed test and the closed port stand before the working desk, so its speed on the
  // last line shows that neither of them ended the run.
  T::setSnapshot(*coordinator, snapshotOf({studio, loopbackHost("gone-1", "Gone", closed.port),
                                           loopbackHost("desk-1", "Desk", desk->port())}));
  coordinator->runDiagnostics();
  EXPECT_EQ(hostsText(*coordinator), "Testing 3 Host(s) on the local network\u2026");
  finishRun(*coordinator);
  const auto lines = linesOf(hostsText(*coordinator));
  ASSERT_EQ(lines.size(), 3u) << hostsText(*coordinator);
  // Comparing an optional with a string also fails when the connect time is missing, so this one
  // check covers the whole line.
  EXPECT_EQ(afterConnectTime(lines[0], "Studio"), "speed failed: " + ZYLMobileCoordinator::controlMessage(refusal))
      << lines[0];
  EXPECT_EQ(lines[1], "Gone" + kDot + "unreachable");
  const auto deskRest = afterConnectTime(lines[2], "Desk");
  ASSERT_TRUE(deskRest) << lines[2];
  EXPECT_TRUE(isSpeed(*deskRest)) << lines[2];

  // The child is asked to quit, confirms it with an event, and must then exit with 0 within ten
  // seconds.
  peer.write("quit\n");
  EXPECT_TRUE(zyl::test::awaitHostEvent(peer, &mainQueue, "quit").contains("event"));
  EXPECT_EQ(peer.wait(std::chrono::seconds(10)), 0);
}

// The connection succeeds and only the speed test fails, so the line keeps its milliseconds and
// carries the translated reason in place of a speed.
TEST_F(CoordinatorDiagnostics, AFailedSpeedTestKeepsTheConnectTimeAndSaysWhy) {
  const auto coordinator = make();
  const auto identity = identityOf(*coordinator);
  auto desk = lineHost(*identity, "desk-1");
  // A reply that announces another length than asked for.
  desk->respond(Json{{"status", "ok"}, {"contentLength", 1000}}.dump() + "\n" + std::string(1000, 'z'));
  for (const bool indonesian : {false, true}) {
    SCOPED_TRACE(indonesian ? "Indonesian" : "English");
    language.store(Json(indonesian ? "indonesian" : "english"));
    T::setSnapshot(*coordinator, snapshotOf({loopbackHost("desk-1", "Desk", desk->port())}));
    coordinator->runDiagnostics();
    finishRun(*coordinator);
    // One host gives one line, so the whole text can be parsed without splitting it.
    const auto rest = afterConnectTime(hostsText(*coordinator), "Desk");
    ASSERT_TRUE(rest) << hostsText(*coordinator);
    EXPECT_EQ(*rest, indonesian ? "uji kecepatan gagal: Permintaan streaming aman tidak dapat diselesaikan."
                                : "speed failed: The secure streaming request could not be completed.");
  }
}

TEST_F(CoordinatorDiagnostics, AnEmptyScanSaysSoAndStopsTheRunningTest) {
  const auto coordinator = make();
  const auto identity = identityOf(*coordinator);
  auto desk = lineHost(*identity, "desk-1");
  desk->stayQuiet();  // the speed test hangs until the run is cancelled
  T::setSnapshot(*coordinator, snapshotOf({loopbackHost("desk-1", "Desk", desk->port())}));
  coordinator->runDiagnostics();
  // The handle is taken now because the second run replaces the coordinator's current task, and
  // the end of this one still has to be awaited.
  const auto first = T::diagnosticsTask(*coordinator);
  // nextRequest blocks, so it waits on a thread of its own while this thread keeps running the
  // main queue that the coordinator needs to send the request.
  auto asked = std::async(std::launch::async, [&] { return desk->nextRequest(); });
  runUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  ASSERT_TRUE(asked.get()) << "the speed test is under way";

  T::setSnapshot(*coordinator, {});
  coordinator->runDiagnostics();
  // The new text must stand at once, before the cancelled run has had a turn to end.
  EXPECT_EQ(hostsText(*coordinator), "No Host is available for the network test");
  runUntil([&] { return first.done(); });
  // Checked again after the first task has ended, to show that its late finish did not write over
  // the newer text.
  EXPECT_EQ(hostsText(*coordinator), "No Host is available for the network test");
}

TEST_F(CoordinatorDiagnostics, OnlyTheSecondOfTwoRunsWritesItsLines) {
  const auto coordinator = make();
  const ClosedPort closed;
  const ClosedPort other;
  // The two runs use different names and ports, so a line left by the first run can be told from
  // the second's.
  T::setSnapshot(*coordinator, snapshotOf({loopbackHost("a-1", "First", closed.port)}));
  coordinator->runDiagnostics();
  const auto first = T::diagnosticsTask(*coordinator);
  T::setSnapshot(*coordinator, snapshotOf({loopbackHost("b-1", "Second", other.port)}));
  coordinator->runDiagnostics();
  EXPECT_EQ(hostsText(*coordinator), "Testing 1 Host(s) on the local network\u2026");
  // Every published Host text, to see that the first run never wrote.
  std::vector<std::string> seen;
  // The snapshots are delivered through the main queue, so they arrive while runUntil runs. `seen`
  // is declared first and so outlives the subscription that writes to it.
  const auto subscription = coordinator->observePresentation(
      [](std::function<void()> work) { platform::MainQueue::async(std::move(work)); },
      [&](const ZYLMobileCoordinator::Presentation::Snapshot& now) {
        seen.push_back(now->diagnostics.hostReachability());
      });
  // Both tasks must have ended before the texts are judged; otherwise a late write by the first
  // run could be missed.
  runUntil([&] { return first.done(); });
  finishRun(*coordinator);
  EXPECT_EQ(hostsText(*coordinator), "Second" + kDot + "unreachable");
  for (const auto& text : seen) EXPECT_EQ(text.find("First"), std::string::npos) << text;
}

TEST_F(CoordinatorDiagnostics, WithoutAnIdentityTheProbesRunAndTheRowSaysSo) {
  // The keychain's folder is a file: the identity cannot be made.
  const auto blocked = folder.path() / "blocked";
  // A plain file stands where the keychain needs a folder, so making the identity fails without
  // any scripted error.
  std::ofstream(blocked) << "not a folder";
  const auto coordinator = ZYLMobileCoordinator::create(ZYLUIRole::player, startingRecord(), defaults(), trust,
                                                        scripted.scanner(), environment(platform::Keychain(blocked)));
  std::uint16_t port = 0;
  // Nothing accepts during the run. The kernel completes the connection by itself and queues it,
  // which is enough for a probe to succeed.
  const auto listener = loopbackSocket(port, true);
  T::setSnapshot(*coordinator, snapshotOf({loopbackHost("desk-1", "Desk", port)}));
  coordinator->runDiagnostics();
  finishRun(*coordinator);
  // The missing identity replaces the host lines altogether, though the probe still has to have
  // run, as the queued connection below shows.
  EXPECT_EQ(hostsText(*coordinator), "Secure identity unavailable");
  // The probe connected: the connection waits in the listener's queue.
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  const platform::UniqueFd probed(::accept4(listener.get(), reinterpret_cast<sockaddr*>(&peer), &length,
                                            SOCK_CLOEXEC | SOCK_NONBLOCK));
  EXPECT_TRUE(probed) << "no probe reached the host";
}

TEST_F(CoordinatorDiagnostics, TheFourFindingsAtOnce) {
  core::ZYLStreamStatistics statistics;
  statistics.measuredFramesPerSecond = 59.94;
  statistics.targetFramesPerSecond = 60;
  // 12.35 has no exact binary form and lies just below, so one decimal gives 12.3. The values
  // 0.125, -3.25 and 2.25 are exact halves and round to the even digit: 0.12, -3.2 and +2.2.
  statistics.networkRoundTripMilliseconds = 12.35;
  statistics.packetLossPercent = 0.125;
  statistics.decoderQueue = 2;
  statistics.maximumDecoderQueue = 8;
  statistics.audioVideoDriftMilliseconds = -3.25;
  statistics.droppedVideoFrames = 4;
  statistics.recoveredVideoFrames = 17;
  statistics.audioUnderruns = 1;
  const std::string metrics =
      "59.9/60 FPS \u00B7 12.3 ms RTT \u00B7 0.12% loss \u00B7 queue 2/8 \u00B7 A/V -3.2 ms \u00B7 4 dropped \u00B7 "
      "17 recovered \u00B7 1 audio underruns";
  // Ahead: the drift carries its sign.
  auto ahead = statistics;
  ahead.audioVideoDriftMilliseconds = 2.25;
  ahead.packetLossPercent = 0;
  const std::string metricsAhead =
      "59.9/60 FPS \u00B7 12.3 ms RTT \u00B7 0.00% loss \u00B7 queue 2/8 \u00B7 A/V +2.2 ms \u00B7 4 dropped \u00B7 "
      "17 recovered \u00B7 1 audio underruns";
  const ZYLVideoFormat frame{1920, 1080, 0, false};
  // Both controllers are called "Pad", so "2 connected" shows that entries are counted and not
  // distinct names.
  const std::vector<ZYLControllerPresentation> two{{"c-1", "Pad", ""}, {"c-2", "Pad", ""}};
  // The rows fix which fact wins: statistics before a decoded frame, a frame before the bare
  // streaming flag, and "no stream" when all three are missing. One row has a frame with streaming
  // false and still reads as an active session. The metrics text is the same in both languages.
  const struct Row {
    const char* what;
    bool indonesian;
    std::optional<core::ZYLStreamStatistics> statistics;
    std::optional<ZYLVideoFormat> format;
    bool streaming;
    bool searching;
    std::vector<ZYLControllerPresentation> controllers;
    std::string streamingText, localNetwork, controllersText;
  } rows[] = {
      {"statistics", false, statistics, frame, true, false, two, metrics, "Discovery completed", "2 connected"},
      {"statistics ahead, Indonesian", true, ahead, frame, true, true, two, metricsAhead, "Discovery berlangsung",
       "2 terhubung"},
      {"a decoded frame", false, std::nullopt, frame, true, true, {}, "Active session \u00B7 1920\u00D71080 frame decoded",
       "Discovery in progress", "No controllers reported"},
      {"a decoded frame, Indonesian", true, std::nullopt, frame, false, false, {},
       "Sesi aktif \u00B7 1920\u00D71080 frame didekode", "Discovery selesai", "Tidak ada controller yang dilaporkan"},
      {"waiting for video", false, std::nullopt, std::nullopt, true, false, {}, "Active session \u00B7 waiting for video",
       "Discovery completed", "No controllers reported"},
      {"waiting for video, Indonesian", true, std::nullopt, std::nullopt, true, false, {},
       "Sesi aktif \u00B7 menunggu video", "Discovery selesai", "Tidak ada controller yang dilaporkan"},
      {"no stream", false, std::nullopt, std::nullopt, false, false, {}, "No active stream", "Discovery completed",
       "No controllers reported"},
      {"no stream, Indonesian", true, std::nullopt, std::nullopt, false, false, {}, "Tidak ada stream aktif",
       "Discovery selesai", "Tidak ada controller yang dilaporkan"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    language.store(Json(row.indonesian ? "indonesian" : "english"));
    // A new coordinator for each row, made after the language is stored, so nothing carries over
    // from the row before.
    const auto coordinator = make();
    auto record = *coordinator->presentation();
    record.streamStatistics = row.statistics;
    record.videoFormat = row.format;
    record.streaming = row.streaming;
    record.searching = row.searching;
    record.controllers = row.controllers;
    T::setPresentation(*coordinator, record);
    const auto before = coordinator->presentation();
    coordinator->runDiagnostics();
    const auto after = coordinator->presentation();
    const auto& findings = after->diagnostics;
    EXPECT_EQ(findings.streamingMetrics(), row.streamingText);
    EXPECT_EQ(findings.localNetwork(), row.localNetwork);
    EXPECT_EQ(findings.controllers(), row.controllersText);
    // Compared with the coordinator's own decoder text instead of a fixed string, so the row does
    // not depend on the machine's decoder.
    EXPECT_EQ(findings.decoder(), T::decoderDiagnostic(*coordinator));
    EXPECT_EQ(findings.hostReachability(), row.indonesian ? "Tidak ada Host untuk pengujian jaringan"
                                                          : "No Host is available for the network test");
    // Puts the old diagnostics back into a copy of the new record and compares the whole, so a
    // change to any other compared field fails the row.
    auto unchanged = *after;
    unchanged.diagnostics = before->diagnostics;
    EXPECT_EQ(unchanged, *before) << "only the diagnostics change";
    EXPECT_TRUE(T::diagnosticsTask(*coordinator).done()) << "no hosts, no task";
  }
}

}  // namespace
}  // namespace zyl::ui
