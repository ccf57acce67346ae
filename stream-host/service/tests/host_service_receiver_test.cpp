// The host's client of television receivers, against the system's own
// receiver service on loopback (pairing by code, pins, access codes, its
// refusals) and, for the refusals it never sends, a scripted TLS answer.
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/keychain.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/codecs/tv_capability.hpp"
#include "stream-host/secure-control/pairing_exchange.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tests/client_test_support.hpp"
#include "stream-host/secure-control/trust_store.hpp"
#include "stream-host/service/host_service_error.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"
#include "tests/support/television_receiver.hpp"

namespace zyl::host::host_service_test {
namespace {

using platform::Json;
using Access = HostServiceDesktopTestAccess;

constexpr const char* kTV = "127.0.0.1";

// What a receiver exchange ended with: "" on success, else the error as
// "<kind> <code or word>: <description>".
template <class Call>
std::string failure(Call call) {
  try {
    call();
  } catch (const platform::DomainFailure& error) {
    return error.error().domain + " " + std::to_string(error.error().code) + ": " + error.error().description;
  } catch (const HostServiceError& error) {
    return std::string("host ") + error.what() + ": " + error.description();
  } catch (const ZYLSecureControlError& error) {
    return std::string("secure-control ") + error.what() + ": " + error.description();
  } catch (const std::exception& error) {
    return std::string("other ") + error.what();
  }
  return "";
}

std::string text(const platform::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

class HostServiceReceiver : public HostServiceFixture {
 protected:
  HostServiceReceiver() {
    (void)test::loadedHostIdentity();  // the keychain the host and the receivers use from here on
    platform::Keychain().deletePassword(ZYLTrustStore::service(), ZYLTrustStore::kAccount);
    HostLocalization::select(HostLanguagePreference::english);
  }
  ~HostServiceReceiver() override { HostLocalization::select(HostLanguagePreference::automatic); }

  // A host service whose receiver API port is `port`.
  void serviceFor(std::uint16_t port) {
    auto settings = options();
    settings.receiverPort = port;
    service = HostService::create(std::move(settings));
  }
  void receiver(test::TelevisionReceiver::Settings settings = {}) {
    tv = std::make_unique<test::TelevisionReceiver>(std::move(settings));
    serviceFor(tv->apiPort());
  }

  platform::Bytes get(const std::string& path, std::optional<std::string> code) {
    return Access::request(*service, kTV, "GET", path, code);
  }
  std::optional<std::string> pin() { return ZYLTrustStore::shared().fingerprint(kTV); }

  // A cast request of this host's, as the casting path sends it.
  Json cast() const {
    return Json{{"hostAddress", kTV}, {"port", 48300},     {"clientId", service->hostID()}, {"hostName", "Studio"},
                {"width", 1920},      {"height", 1080},    {"fps", 60},                     {"hostPlatform", "linux"},
                {"transportToken", "42"}};
  }

  std::unique_ptr<test::TelevisionReceiver> tv;
  const test::ScopedEnvironment library_{std::string(ZYLPairingExchange::kLibraryVariable), ZYL_PAIRING_LIBRARY};
};

TEST_F(HostServiceReceiver, AnAddressWithoutALocalIPv4RouteFailsBeforeAnyConnection) {
  std::string captured;
  test::OneConnectionServer server(host, [&](ZYLTLSConnection&) { captured = "connected"; });
  serviceFor(server.port());
  for (const char* address : {"localhost", "::1", "tv.invalid", "127.0.0.1.5"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(failure([&] { Access::request(*service, address, "GET", "/v1/info", std::nullopt); }),
              "ZYLHost 2: Alamat TV tidak valid");
    EXPECT_EQ(failure([&] { Access::request(*service, address, "POST", "/v1/stop", "AB12"); }),
              "ZYLHost 2: Alamat TV tidak valid");
  }
  server.finish();
  EXPECT_FALSE(server.connected());
  EXPECT_EQ(Access::remembered(*service, "localhost"), std::nullopt);
}

TEST_F(HostServiceReceiver, InfoWithoutACodeReachesAnUnpairedReceiverAndNothingElseDoes) {
  receiver();
  const auto info = Access::tvInfo(*service, kTV);
  EXPECT_EQ(info.product, "ZYL Stream TV");
  EXPECT_EQ(info.protocolVersion, 2);
  EXPECT_EQ(info.device, "Living Room TV");
  EXPECT_EQ(info.appVersion, "1.0");
  EXPECT_EQ(info.requiresConnectionCode, true);
  EXPECT_EQ(info.state, "ready");

  EXPECT_EQ(failure([&] { get("/v1/status", std::nullopt); }),
            "secure-control unavailable: Receiver belum dipasangkan");
  EXPECT_EQ(pin(), std::nullopt);
  EXPECT_FALSE(tv->trust().isTrusted(test::loadedHostIdentity().publicKeyHash()));
}

TEST_F(HostServiceReceiver, FirstContactPairsByCodeThenReadsCapabilitiesAndRemembersTheCode) {
  receiver({.accessCode = "AB23"});
  // Typed in lower case with blanks around it.
  const Json capabilities = platform::parseJson(text(get("/v1/capabilities", " ab23 \n")));
  const auto snapshot = capabilities.get<TVCapabilitySnapshot>();
  EXPECT_EQ(snapshot.apiLevel, 0);
  EXPECT_EQ(snapshot.device, "Living Room TV");
  EXPECT_EQ(Access::remembered(*service, kTV), "AB23");
  EXPECT_EQ(pin(), tv->fingerprint());
  EXPECT_TRUE(tv->trust().isTrusted(test::loadedHostIdentity().publicKeyHash()));

  // Once pinned, the remembered code is sent without a code argument's pairing.
  const Json status = platform::parseJson(text(get("/v1/status", "")));
  EXPECT_EQ(status.at("state"), "ready");
}

TEST_F(HostServiceReceiver, AWrongCodeIsThePairingErrorAndNothingIsRemembered) {
  receiver({.accessCode = "AB23"});
  EXPECT_EQ(failure([&] { get("/v1/capabilities", "ZZ99"); }),
            "secure-control pairing_rejected: Kode pairing tidak sesuai");
  EXPECT_EQ(Access::remembered(*service, kTV), std::nullopt);
  EXPECT_EQ(pin(), std::nullopt);
  EXPECT_FALSE(tv->trust().isTrusted(test::loadedHostIdentity().publicKeyHash()));
}

TEST_F(HostServiceReceiver, AReceiverThatForgotTheHostIsPairedAgainOnlyWithACode) {
  receiver();
  ASSERT_EQ(failure([&] { get("/v1/status", "K7Q2"); }), "");
  tv->trust().revoke(test::loadedHostIdentity().publicKeyHash());

  // Without a code the refusal is reported as it stands.
  EXPECT_EQ(failure([&] { get("/v1/status", std::nullopt); }), "ZYLHost 403: TV menolak permintaan (HTTP 403)");
  EXPECT_FALSE(tv->trust().isTrusted(test::loadedHostIdentity().publicKeyHash()));
  // With one (the remembered code), the host pairs once and asks again.
  EXPECT_EQ(failure([&] { get("/v1/status", ""); }), "");
  EXPECT_TRUE(tv->trust().isTrusted(test::loadedHostIdentity().publicKeyHash()));
}

TEST_F(HostServiceReceiver, ABusyReceiverNamesItsHostOrAnotherHostByLanguage) {
  receiver();
  ASSERT_EQ(failure([&] { get("/v1/status", "K7Q2"); }), "");
  core::ZYLIncomingStreamRequest other;
  other.clientID = "mac:other";
  other.hostName = "Kitchen Mac";
  tv->service().setSession(other);
  EXPECT_EQ(failure([&] { Access::request(*service, kTV, "POST", "/v1/zyl-cast", "", cast()); }),
            "host receiverBusy: Receiver is in use by Kitchen Mac");
  tv->service().setSession(std::nullopt);

  // A desktop session bound at the receiver answers busy without a host.
  struct Desktop : core::ZYLBoundDesktopSession {
    std::optional<std::string> receiverInfo(std::string_view, std::string_view) override { return std::nullopt; }
    std::optional<std::string> acknowledge(std::string_view, std::string_view, std::string_view) override {
      return std::nullopt;
    }
    void closePermission() override {}
  };
  ASSERT_TRUE(tv->service().bindDesktopSession(std::make_shared<Desktop>()));
  const auto stop = [&] { Access::request(*service, kTV, "POST", "/v1/stop", "", Json{{"clientId", "x"}}); };
  EXPECT_EQ(failure(stop), "host receiverBusy: Receiver is in use by Another Host");
  HostLocalization::select(HostLanguagePreference::indonesian);
  EXPECT_EQ(failure(stop), "host receiverBusy: Receiver sedang digunakan oleh Host lain");
  EXPECT_EQ(tv->count("stream"), 0u);
  EXPECT_EQ(tv->count("stop"), 0u);
}

TEST_F(HostServiceReceiver, RememberedAndSuppliedCodesWithoutPairing) {
  receiver();
  ASSERT_EQ(Access::resolveAccessCode(*service, kTV, "k7q2"), "K7Q2");
  tv.reset();  // any traffic from here on fails
  EXPECT_EQ(Access::resolveAccessCode(*service, kTV, ""), "K7Q2");
  EXPECT_EQ(Access::resolveAccessCode(*service, kTV, " \t\n"), "K7Q2");
  // A pinned receiver is not paired again for a supplied code.
  EXPECT_EQ(Access::resolveAccessCode(*service, kTV, " ab12 \n"), "AB12");
  EXPECT_EQ(Access::remembered(*service, kTV), "AB12");
  EXPECT_EQ(failure([&] { Access::resolveAccessCode(*service, kTV, "AB1"); }),
            "secure-control invalid_response: Respons secure control tidak valid");
  EXPECT_EQ(Access::remembered(*service, kTV), "AB12");
}

// Reads one request: the head up to its blank line, then its body.
std::string readRequest(ZYLTLSConnection& connection) {
  std::string request;
  while (!request.ends_with("\r\n\r\n")) request += test::textOf(connection.readDesktopFrameBytes(1));
  const auto length = request.find("Content-Length: ");
  const auto count = std::stoll(request.substr(length + 16));
  if (count > 0) request += test::textOf(connection.readDesktopFrameBytes(count));
  return request;
}

TEST_F(HostServiceReceiver, RefusalsTheReceiverServiceNeverSendsMapAsTheTableSays) {
  ZYLTrustStore::shared().authorize("scripted-tv", host.fingerprint(), kTV, std::nullopt);
  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {500, "<html>oops</html>", "ZYLHost 500: TV menolak permintaan (HTTP 500)"},
      {400, R"({"message":"bad"})", "ZYLHost 400: TV menolak permintaan (HTTP 400)"},
      {409, R"({"error":7})", "ZYLHost 409: TV menolak permintaan (HTTP 409)"},
      {401, R"({"error":"pairing_required"})", "ZYLHost 401: Kode TV salah"},
      {401, "", "ZYLHost 401: Kode TV salah"},
      {409, R"({"error":"takeover_denied"})",
       "host takeoverDenied: The takeover request was denied on the receiver"},
      {409, R"({"error":"takeover_unavailable"})",
       "host takeoverUnavailable: The receiver cannot show takeover confirmation"},
      {409, R"({"error":"stop_stream_before_audio_test"})",
       "host receiver: Hentikan streaming sebelum menjalankan uji speaker"},
      {409, R"({"error":"not_session_owner","activeHost":"Den"})", "host notSessionOwner: The session is owned by Den"},
      {409, R"({"error":"not_session_owner","activeHost":3})",
       "host notSessionOwner: The session is owned by Another Host"},
      {204, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    const std::string reply = "HTTP/1.1 " + std::to_string(c.status) + " X\r\nContent-Length: " +
                              std::to_string(c.body.size()) + "\r\nConnection: close\r\n\r\n" + c.body;
    test::OneConnectionServer server(host, [&](ZYLTLSConnection& connection) {
      (void)readRequest(connection);
      connection.send(test::bytesOf(reply), 10s);
    });
    serviceFor(server.port());
    EXPECT_EQ(failure([&] { Access::request(*service, kTV, "POST", "/v1/stop", "AB12"); }), c.expected);
  }
}

TEST_F(HostServiceReceiver, ARawBodyWinsOverAJsonBodyAndTheCodeIsTheBearer) {
  ZYLTrustStore::shared().authorize("scripted-tv", host.fingerprint(), kTV, std::nullopt);
  std::string captured;
  test::OneConnectionServer server(host, [&](ZYLTLSConnection& connection) {
    captured = readRequest(connection);
    connection.send(test::bytesOf("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), 10s);
  });
  serviceFor(server.port());
  const platform::Bytes raw{0x00, 0xff, 'r', 'a', 'w'};
  EXPECT_EQ(text(Access::request(*service, kTV, "POST", "/v1/probe", " ab12", Json{{"json", true}}, raw)), "ok");
  server.finish();
  EXPECT_NE(captured.find("Content-Type: application/octet-stream\r\n"), std::string::npos) << captured;
  EXPECT_NE(captured.find("Authorization: Bearer AB12\r\n"), std::string::npos) << captured;
  EXPECT_NE(captured.find("X-Zyl-Device-Id: " + service->hostID() + "\r\n"), std::string::npos) << captured;
  EXPECT_TRUE(captured.ends_with(std::string("\r\n\r\n") + text(raw))) << captured;
}

}  // namespace
}  // namespace zyl::host::host_service_test
