// The host's pinned TLS against the shared core's secure transport: two
// identities of different kinds, one fingerprint rule.
#include <future>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "stream-host/secure-control/tls_connection.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using test::bytesOf;
using test::textOf;

// The policy refuses a key by throwing and accepts it by returning. The callback owns a copy of
// the fingerprint, so it may outlive this call.
core::ZYLPeerTrustPolicy pinnedTo(std::string fingerprint) {
  return core::ZYLPeerTrustPolicy::local([fingerprint](const std::string& presented) {
    if (presented != fingerprint) throw std::runtime_error("another key");
  });
}

// Each test gets fresh identities. `coreKeychain` must stay above `coreIdentity`: members are
// built in order, and the identity's keychain lives in that folder.
class CoreInterop : public testing::Test {
 protected:
  test::HostIdentity host;
  test::TempFolder coreKeychain;
  core::ZYLDeviceIdentity coreIdentity{"test.core", platform::Keychain(coreKeychain.path())};
};

TEST_F(CoreInterop, HostClientAndCoreListenerPinnedBothWays) {
  // `hostPin` is the key the host demands of the core, `corePin` the key the core demands of the
  // host. In each failing row one side pins its own key, which the other cannot present.
  const struct {
    const char* name;
    std::string hostPin;
    std::string corePin;
    bool connects;
  } cases[] = {
      {"each pins the other", coreIdentity.fingerprint(), host.fingerprint(), true},
      {"the host pins another key", host.fingerprint(), host.fingerprint(), false},
      {"the core pins another key", coreIdentity.fingerprint(), coreIdentity.fingerprint(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, since a promise takes one result, and declared before the listener whose
    // callback refers to it.
    std::promise<core::ZYLSecureListener::Result> accepted;
    // Port 0 lets the system pick a free port, which `listener->port()` reports once it has
    // started.
    auto listener = core::ZYLSecureListener::create(
        0, coreIdentity, nullptr, pinnedTo(c.corePin), 10s,
        [&accepted](core::ZYLSecureListener::Result result) { accepted.set_value(std::move(result)); }, "127.0.0.1");
    listener->start();
    ZYLTLSConnection client("127.0.0.1", *listener->port(), host.parameters(c.hostPin));
    bool started = true;
    try {
      client.start(10s);
    } catch (const std::system_error&) {
      // A refused handshake is an expected outcome and is recorded; an exception of another type
      // still fails the test.
      started = false;
    }
    // Waits for the listener's verdict. One side may finish its handshake before the other
    // refuses, so a connection counts when both report success.
    auto result = accepted.get_future().get();
    auto* server = std::get_if<std::shared_ptr<core::ZYLSecureConnection>>(&result);
    EXPECT_EQ(started && server, c.connects);
    if (started && server) {
      EXPECT_EQ((*server)->peerFingerprint(), host.fingerprint());
      EXPECT_EQ(client.peerFingerprint(), coreIdentity.fingerprint());
      client.send(bytesOf("to the core\n"), 5s);
      // `receiveLine` drops the line feed, and so does the host's `readLine` below.
      EXPECT_EQ(textOf((*server)->receiveLine(100, 5s)), "to the core");
      (*server)->send(bytesOf("to the host\n"));
      EXPECT_EQ(textOf(client.readLine(100, 5s)), "to the host");
      (*server)->close();
    }
    client.cancel();
    listener->cancel();
  }
}

TEST_F(CoreInterop, CoreClientAndHostServerPinnedBothWays) {
  test::LoopbackAcceptor acceptor;
  // Both handshakes block and need each other, so the core's side runs on its own thread while
  // this one accepts and starts the server.
  auto coreClient = std::async(std::launch::async, [&] {
    return core::ZYLSecureConnection::connect("127.0.0.1", acceptor.port(), coreIdentity, nullptr,
                                              pinnedTo(host.fingerprint()), 10s);
  });
  ZYLTLSConnection server(acceptor.accept(), host.parameters(coreIdentity.fingerprint()));
  server.start(10s);
  // Rethrows here if the core's connect failed.
  const auto client = coreClient.get();
  EXPECT_EQ(server.peerFingerprint(), coreIdentity.fingerprint());
  EXPECT_EQ(client->peerFingerprint(), host.fingerprint());
  // The host's `readLine` must strip the CR as well as the LF.
  client->send(bytesOf("line\r\n"));
  EXPECT_EQ(textOf(server.readLine(100, 5s)), "line");
  client->close();
  server.cancel();
}

}  // namespace
}  // namespace zyl::host
