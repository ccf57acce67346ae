// The network and speaker tests' success paths against a scripted TLS peer
// pinned in the host's trust store, which answers every request with the
// same bytes and records what it was sent.
#include <future>
#include <string>
#include <utility>
#include <vector>
#include <variant>

#include "platform/clock.hpp"
#include "platform/keychain.hpp"
#include "stream-host/secure-control/tests/client_test_support.hpp"
#include "stream-host/secure-control/trust_store.hpp"
#include "stream-host/service/host_service_error.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"
#include "tests/support/control_test_peer.hpp"

namespace zyl::host::host_service_test {
namespace {

using platform::Json;

// The constructor pins the peer's fingerprint for this address, and the tests pass the same one to
// the service, so both sides must keep using it.
constexpr const char* kTV = "127.0.0.1";

// Content-Length is counted from the body, so a case can change its JSON freely:
// {"receivedBytes":4194304} is announced as 25 bytes.
std::string answer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The peer member is initialized before the constructor body runs, so its port is already known
// when the body copies it into the service's settings.
class HostServiceTVTestsOverTLS : public HostServiceFixture {
 protected:
  HostServiceTVTestsOverTLS() {
    // The old keychain entry goes before the new pin is made, so nothing an earlier test left
    // under this service and account remains.
    platform::Keychain().deletePassword(ZYLTrustStore::service(), ZYLTrustStore::kAccount);
    ZYLTrustStore::shared().authorize("scripted-tv", host.fingerprint(), kTV, std::nullopt);
    auto settings = options();
    settings.receiverPort = peer.port();
    service = HostService::create(std::move(settings));
  }

  // Bridges the service's callback style to a plain return value: start receives the completion to
  // pass on, and the queue is pumped until that completion has stored a value or an error.
  template <class Value, class Start>
  std::variant<Value, std::exception_ptr> await(Start start) {
    std::optional<std::variant<Value, std::exception_ptr>> result;
    start([&](std::variant<Value, std::exception_ptr> value) { result = std::move(value); });
    EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
    // When nothing arrived in time the caller gets a null exception_ptr, which refusal() words as
    // "no answer".
    return result.value_or(std::variant<Value, std::exception_ptr>(std::exception_ptr{}));
  }

  // The next request's first line and its body.
  std::pair<std::string, std::string> nextRequest() {
    // A request that never came counts as an empty string, and both returned parts are then empty,
    // so the comparison in the test fails instead of the helper.
    const auto raw = peer.nextRequest().value_or("");
    const auto head = raw.find("\r\n\r\n");
    // The four characters skipped are the blank line's two CRLF pairs. "POST /a HTTP/1.1\r\nHost:
    // b\r\n\r\n{}" gives the line "POST /a HTTP/1.1" and the body "{}".
    return {raw.substr(0, raw.find("\r\n")), head == std::string::npos ? "" : raw.substr(head + 4)};
  }

  // Built with the identity whose fingerprint the constructor pins; another one here would no
  // longer match the trust store.
  test::ControlPeer peer{test::ControlPeer::Mode::http, host.identity().identity(),
                         test::loadedHostIdentity().identity()};
};

// Handlers are tried in order, so the host's own error type stands before std::exception. The
// "other " prefix keeps an error of a different type from passing for the host's wording.
std::string refusal(const std::exception_ptr& error) {
  if (!error) return "no answer";
  try {
    std::rethrow_exception(error);
  } catch (const HostServiceError& failure) {
    return failure.text();
  } catch (const std::exception& failure) {
    return std::string("other ") + failure.what();
  }
}

TEST_F(HostServiceTVTestsOverTLS, TheNetworkTestUploadsFourMebibytesAndReadsTheReceiversCount) {
  // Frozen time: the upload takes no time at all, so the speed is the
  // millisecond floor's.
  const platform::ScopedTestClock clock;
  // Exactly one of report and error counts: without a report the call has to fail with the error
  // text.
  struct Case {
    const char* body;
    std::optional<NetworkTestReport> report;
    std::string error;
  };
  // 4,194,304 bytes are 33,554,432 bits; over one millisecond that is 33,554.432 megabits per
  // second. The receiver's 250000 kbps comes back as 250.0, and a count only one byte short is
  // already refused.
  const Case cases[] = {
      {R"({"network":{"transport":"ethernet","downstreamKbps":250000},"receivedBytes":4194304})",
       NetworkTestReport{33554.432, 0, 100, "ethernet", 250.0}, ""},
      {R"({"receivedBytes":4194304})", NetworkTestReport{33554.432, 0, 100, "unknown", std::nullopt}, ""},
      {R"({"network":{"transport":"wifi"},"receivedBytes":4194303})", std::nullopt,
       "Receiver tidak menerima seluruh data uji"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // One body answers all three requests, so it has to serve as capabilities, status and upload
    // result at once.
    peer.respond(answer(c.body));
    // The peer reports the upload before it answers: read it meanwhile.
    auto requests = std::async(std::launch::async, [&] {
      std::vector<std::pair<std::string, std::string>> read;
      for (int count = 0; count < 3; ++count) read.push_back(nextRequest());
      return read;
    });
    const auto outcome = await<NetworkTestReport>([&](auto done) { service->testNetwork(kTV, "AB12", done); });
    if (c.report) {
      // The streamed text is evaluated only when the assertion fails. On success the variant holds
      // no exception_ptr, and std::get would throw.
      ASSERT_TRUE(std::holds_alternative<NetworkTestReport>(outcome)) << refusal(std::get<std::exception_ptr>(outcome));
      EXPECT_EQ(std::get<NetworkTestReport>(outcome), *c.report);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(outcome));
      EXPECT_EQ(refusal(std::get<std::exception_ptr>(outcome)), c.error);
    }
    // Waits for the reader thread. If an assertion above returned early, the future's destructor
    // would do the waiting, because it comes from std::async.
    const auto read = requests.get();
    EXPECT_EQ(read[0].first, "GET /v1/capabilities HTTP/1.1");
    EXPECT_EQ(read[1].first, "GET /v1/status HTTP/1.1");
    EXPECT_EQ(read[2].first, "POST /v1/network-test HTTP/1.1");
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of four mebibytes.
    EXPECT_TRUE(read[2].second == std::string(4'194'304, 'S'));
  }
}

TEST_F(HostServiceTVTestsOverTLS, TheSpeakerTestAsksForAtLeastStereoAndReportsWhatWasPlayed) {
  struct Case {
    const char* body;
    std::int64_t asked;
    std::int64_t played;
  };
  // The request asks for the larger of 2 and pcmMaxChannels: 1 or a missing value gives 2, and 8
  // stays 8. The result is the answer's channels, or 2 when the answer names none.
  const Case cases[] = {
      {R"({"audio":{"pcmMaxChannels":1},"channels":2})", 2, 2},
      {R"({"channels":6})", 2, 6},
      {R"({"audio":{"pcmMaxChannels":8}})", 8, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    peer.respond(answer(c.body));
    const auto outcome = await<std::int64_t>([&](auto done) { service->testSpeakers(kTV, "AB12", done); });
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(outcome)) << refusal(std::get<std::exception_ptr>(outcome));
    EXPECT_EQ(std::get<std::int64_t>(outcome), c.played);
    // Both requests of a case must be taken here, or the next case would read the leftovers as its
    // own.
    EXPECT_EQ(nextRequest().first, "GET /v1/capabilities HTTP/1.1");
    const auto [line, body] = nextRequest();
    EXPECT_EQ(line, "POST /v1/audio-test HTTP/1.1");
    // Parsed before comparing, so spacing in the sent JSON does not matter.
    EXPECT_EQ(platform::parseJson(body), (Json{{"channels", c.asked}}));
  }
}

TEST_F(HostServiceTVTestsOverTLS, TheBenchmarkRefusesAnotherReceiverAndStopsBeforeReportingIt) {
  struct Case {
    const char* info;
    std::string error;
    std::vector<std::string> requests;
  };
  const std::string info = "GET /v1/info HTTP/1.1", capabilities = "GET /v1/capabilities HTTP/1.1",
                    stop = "POST /v1/stop HTTP/1.1";
  // The first two cases each break one half of the identity check, the version and then the
  // product, and never get as far as capabilities. Each list ends with the stop.
  const Case cases[] = {
      {R"({"product":"ZYL Stream TV","protocolVersion":1})",
       "ZYLHost 3: TV tidak kompatibel dengan benchmark ZYL Protocol v2", {info, stop}},
      {R"({"product":"Other TV","protocolVersion":2})", "ZYLHost 3: TV tidak kompatibel dengan benchmark ZYL Protocol v2",
       {info, stop}},
      // Every answer is this identity, which is no capability document.
      {R"({"product":"ZYL Stream TV","protocolVersion":2})",
       "ZYLHost 10: Receiver TV perlu diperbarui untuk menjalankan benchmark", {info, capabilities, stop}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    peer.respond(answer(c.info));
    // Has to stay false: these refusals come before any profile is announced.
    bool progressed = false;
    const auto outcome = await<TVBenchmarkReport>([&](auto done) {
      service->benchmarkTV(kTV, "AB12", StreamProfile{}, [&](int, int, const std::string&) { progressed = true; },
                           done);
    });
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(outcome));
    try {
      std::rethrow_exception(std::get<std::exception_ptr>(outcome));
    } catch (const platform::DomainFailure& failure) {
      // Domain, code and description are joined into one string so that a single comparison covers
      // all three.
      EXPECT_EQ(failure.error().domain + " " + std::to_string(failure.error().code) + ": " +
                    failure.error().description,
                c.error);
    } catch (...) {
      ADD_FAILURE() << "not a host error";
    }
    EXPECT_FALSE(progressed);
    std::vector<std::string> requests;
    // Takes as many requests as the case expects, in the order they were sent, so a stop sent too
    // early shows up as a wrong order.
    for (std::size_t count = 0; count < c.requests.size(); ++count) requests.push_back(nextRequest().first);
    EXPECT_EQ(requests, c.requests);
  }
}

}  // namespace
}  // namespace zyl::host::host_service_test
