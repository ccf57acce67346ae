// The openssl command as an outside TLS peer: its client against our
// server, its server against our client.
#include <future>
#include <system_error>

#include <gtest/gtest.h>

#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "stream-host/secure-control/tls_connection.hpp"
#include "tests/support/child_process.hpp"

namespace zyl::host {
namespace {

using test::bytesOf;
using test::HostIdentity;
using test::textOf;
using namespace std::chrono_literals;

constexpr const char* kOpenSSL = "/usr/bin/openssl";

// The two identities stand for the two ends: ours_ gives the connection class its parameters,
// theirs_ gives the openssl process its certificate and key files. Keeping them apart means a
// peerFingerprint() equal to theirs_ can't be our own key read back.
class OpenSSLPeers : public testing::Test {
 protected:
  HostIdentity ours_;
  HostIdentity theirs_;
};

// Whether the handshake succeeded; any refusal is the stack's error.
bool starts(ZYLTLSConnection& connection) {
  // Only std::system_error counts as a refusal. An exception of another type leaves this function
  // and fails the test, so it can't pass for an expected "not accepted".
  try {
    connection.start(10s);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

TEST_F(OpenSSLPeers, ClientsOfEachVersionAndWithoutCertificate) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool presentsCertificate;
    bool accepted;
  } cases[] = {
      {"TLS 1.3", {"-tls1_3"}, true, true},
      {"TLS 1.2", {"-tls1_2"}, true, true},
      {"TLS 1.2 with a CBC suite", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA"}, true, false},
      // The client's own floor lowered, so that only our refusal stops it.
      {"TLS 1.1", {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"}, true, false},
      {"no client certificate", {"-tls1_3"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::LoopbackAcceptor acceptor;
    // With -quiet, s_client prints no session details, so the first line read from it below is the
    // one the host sent.
    std::vector<std::string> arguments{"s_client", "-connect", "127.0.0.1:" + std::to_string(acceptor.port()), "-quiet"};
    if (c.presentsCertificate)
      arguments.insert(arguments.end(), {"-cert", theirs_.certificateFile().string(), "-key", theirs_.keyFile().string()});
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    test::ChildProcess client(kOpenSSL, arguments);
    // The acceptor already listens when the child starts, so the client finds the port open, and
    // accept() hands over its socket. The result is judged on the server's side: in TLS 1.3 a
    // client without a certificate can finish its own handshake before the server refuses it.
    ZYLTLSConnection server(acceptor.accept(), ours_.parameters());
    const bool started = starts(server);
    EXPECT_EQ(started, c.accepted);
    if (started) {
      EXPECT_EQ(server.peerFingerprint(), theirs_.fingerprint());
      server.send(bytesOf("from the host\n"), 5s);
      EXPECT_EQ(client.readLine(10s), "from the host");
    }
    server.cancel();
  }
}

TEST_F(OpenSSLPeers, ServersOfEachVersion) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool accepted;
  } cases[] = {
      {"TLS 1.3", {"-tls1_3"}, true},
      {"TLS 1.2", {"-tls1_2"}, true},
      {"TLS 1.2 with a CBC suite", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA"}, false},
      {"TLS 1.1", {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // s_server has to be told its port on the command line, so one is picked beforehand.
    const auto port = test::freePort();
    // -Verify makes the server demand a client certificate, -naccept 1 ends it after one
    // connection, and -rev sends each line back reversed.
    std::vector<std::string> arguments{"s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-naccept", "1",
                                       "-rev", "-Verify", "1", "-cert", theirs_.certificateFile().string(),
                                       "-key", theirs_.keyFile().string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    test::ChildProcess server(kOpenSSL, arguments);
    std::optional<std::string> line;
    // s_server prints ACCEPT once it is listening; connecting sooner could be refused for the
    // wrong reason. The loop also ends when no line comes, and the assertion after it then stops
    // the test.
    while ((line = server.readLine(10s)) && *line != "ACCEPT") {
    }
    ASSERT_EQ(line, "ACCEPT");
    ZYLTLSConnection client("127.0.0.1", port, ours_.parameters(theirs_.fingerprint()));
    const bool started = starts(client);
    EXPECT_EQ(started, c.accepted);
    if (started) {
      EXPECT_EQ(client.peerFingerprint(), theirs_.fingerprint());
      // The reversed answer proves both directions: "olleh" has to reach the server and come back
      // as "hello".
      client.send(bytesOf("olleh\n"), 5s);
      EXPECT_EQ(textOf(client.readLine(100, 10s)), "hello");
    }
    client.cancel();
  }
}

}  // namespace
}  // namespace zyl::host
