#include "stream-core/security/secure_tls.hpp"

#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include "stream-core/security/tests/support/openssl_test_tools.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"
#include "tests/support/child_process.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using test::TlsPeers;

// Whether both ends came out of a handshake with a working connection. The
// server greets; the client counts as ready once the greeting arrives, since
// under TLS 1.3 a server's refusal reaches the client only at its first read.
struct Outcome {
  bool clientReady = false;
  bool serverReady = false;
};

// Takes stores and policies by value because they are moved into the listener and the client. A
// refusal comes back as false flags rather than an exception, so callers can compare both ends
// with one expected value.
Outcome handshake(const ZYLDeviceIdentity& clientIdentity, std::shared_ptr<ZYLTrustStore> clientStore,
                  ZYLPeerTrustPolicy clientPolicy, const ZYLDeviceIdentity& serverIdentity,
                  std::shared_ptr<ZYLTrustStore> serverStore, ZYLPeerTrustPolicy serverPolicy) {
  // Declared before the listener so that it is destroyed after it: the handler the listener holds
  // points into this queue.
  test::AcceptedQueue queue;
  auto listener = test::startListener(serverIdentity, std::move(serverStore), std::move(serverPolicy), queue);
  Outcome outcome;
  std::shared_ptr<ZYLSecureConnection> client;
  // A failed connect leaves client null and clientReady false. Only transport errors are absorbed
  // here; another exception type escapes and fails the test.
  try {
    client = ZYLSecureConnection::connect("127.0.0.1", *listener->port(), clientIdentity, std::move(clientStore),
                                          std::move(clientPolicy), 10s);
  } catch (const ZYLSecureTransportError&) {
  }
  // Waits for the server's verdict, which has to arrive for a refusal as well as for a connection.
  // If nothing arrives in time, the expectation fails and serverReady stays false.
  const auto accepted = queue.pop();
  EXPECT_TRUE(accepted) << "the handshake never reached the handler";
  if (accepted && std::holds_alternative<std::shared_ptr<ZYLSecureConnection>>(*accepted)) {
    outcome.serverReady = true;
    // The greeting is what lets the client prove its connection works. It is sent with a newline
    // and compared without it, since receiveLine drops the line end: "hi\n" arrives as "hi".
    std::get<0>(*accepted)->send(test::bytesOf("hi\n"));
  }
  if (client) {
    // A client whose connect succeeded can still have been refused by the server. In that case no
    // greeting was sent, the read fails and clientReady stays false.
    try {
      outcome.clientReady = client->receiveLine(16, 10s) == test::bytesOf("hi");
    } catch (const ZYLSecureTransportError&) {
    }
  }
  return outcome;
}

// One policy judging `peer`, with the judging side's trust store prepared.
struct PolicyCase {
  const char* name;
  // Receives the judging side's store, the fingerprint the peer will really present, and a second
  // fingerprint that belongs to neither end.
  std::function<void(ZYLTrustStore& store, const std::string& peer, const std::string& other)> prepare;
  // Builds the policy for each run instead of storing one, because the local case keeps a
  // reference to the caller's seen vector. That vector must outlive the handshake.
  std::function<ZYLPeerTrustPolicy(std::vector<std::string>& seen)> policy;
  bool accepted;
};

// The table pins three rules. authorized needs its id bound to the very key the peer presents;
// pairing accepts an unknown or empty id, or a known one under the same key, but not an id held by
// another key; local accepts unless its callback throws.
std::vector<PolicyCase> policyCases() {
  const auto nothing = [](ZYLTrustStore&, const std::string&, const std::string&) {};
  return {
      {"authorized trusted", [](auto& store, auto& peer, auto&) { test::trustDevice(store, peer, "dev"); },
       [](auto&) { return ZYLPeerTrustPolicy::authorized("dev"); }, true},
      {"authorized untrusted", nothing, [](auto&) { return ZYLPeerTrustPolicy::authorized("dev"); }, false},
      {"authorized bound to another key",
       [](auto& store, auto& peer, auto& other) {
         // The peer's key is trusted here, but as "dev-2", while "dev" belongs to the other key.
         // Refusal therefore shows that authorized("dev") looks at the pairing of id and key, not
         // just at whether the key is known.
         test::trustDevice(store, other, "dev");
         test::trustDevice(store, peer, "dev-2");
       },
       [](auto&) { return ZYLPeerTrustPolicy::authorized("dev"); }, false},
      {"pairing with an empty id", nothing, [](auto&) { return ZYLPeerTrustPolicy::pairing(""); }, true},
      {"pairing with an unknown id", nothing, [](auto&) { return ZYLPeerTrustPolicy::pairing("dev"); }, true},
      {"pairing known under the same key", [](auto& store, auto& peer, auto&) { test::trustDevice(store, peer, "dev"); },
       [](auto&) { return ZYLPeerTrustPolicy::pairing("dev"); }, true},
      {"pairing known under another key",
       [](auto& store, auto&, auto& other) { test::trustDevice(store, other, "dev"); },
       [](auto&) { return ZYLPeerTrustPolicy::pairing("dev"); }, false},
      {"local check passing", nothing,
       [](std::vector<std::string>& seen) {
         return ZYLPeerTrustPolicy::local([&seen](const std::string& fingerprint) { seen.push_back(fingerprint); });
       },
       true},
      {"local check throwing", nothing,
       [](auto&) {
         // Throwing is how a local check says no, so the exception has to end in a refusal on both
         // ends.
         return ZYLPeerTrustPolicy::local(
             [](const std::string&) { throw ZYLSecurityError::staleAuthorization(); });
       },
       false},
  };
}

// Has the form of a real fingerprint, 64 lower-case hex digits, without being that of a generated
// key.
const std::string kOtherFingerprint(64, 'a');

TEST(SecureTLS, PolicyMatrixOnTheServerSide) {
  for (const auto& c : policyCases()) {
    // Fresh peers for each case keep trust from leaking between rows: "authorized trusted" binds
    // "dev" to the client, and the next row expects "dev" to be unknown.
    TlsPeers peers;
    c.prepare(*peers.serverStore, peers.client.fingerprint(), kOtherFingerprint);
    std::vector<std::string> seen;
    const auto outcome = handshake(peers.client, peers.clientStore, ZYLPeerTrustPolicy::pairing(""), peers.server,
                                   peers.serverStore, c.policy(seen));
    // Both ends must agree with the verdict although only the server judges, because a refused
    // client gets no greeting.
    EXPECT_EQ(outcome.serverReady, c.accepted) << c.name;
    EXPECT_EQ(outcome.clientReady, c.accepted) << c.name;
    // Only the passing local check fills seen; for the other rows the loop has nothing to compare.
    for (const auto& fingerprint : seen) EXPECT_EQ(fingerprint, peers.client.fingerprint()) << c.name;
  }
}

TEST(SecureTLS, PolicyMatrixOnTheClientSide) {
  for (const auto& c : policyCases()) {
    TlsPeers peers;
    // Mirror image of the server-side test: the client's store is prepared and the server's
    // fingerprint is the one being judged.
    c.prepare(*peers.clientStore, peers.server.fingerprint(), kOtherFingerprint);
    std::vector<std::string> seen;
    const auto outcome = handshake(peers.client, peers.clientStore, c.policy(seen), peers.server, peers.serverStore,
                                   ZYLPeerTrustPolicy::pairing(""));
    EXPECT_EQ(outcome.clientReady, c.accepted) << c.name;
    // When the client refuses, the server must not be handed a ready connection either.
    EXPECT_EQ(outcome.serverReady, c.accepted) << c.name;
    if (c.accepted && !seen.empty()) {
      EXPECT_EQ(seen.front(), peers.server.fingerprint()) << c.name;
    }
  }
}

TEST(SecureTLS, LocalCheckSeesTheLowerHexFingerprint) {
  TlsPeers peers;
  std::mutex mutex;
  std::vector<std::string> seen;
  // One policy serves both ends, and its copies append to the same vector through the captured
  // references. The lock is needed because the two ends may run their checks on different threads.
  const auto record = ZYLPeerTrustPolicy::local([&](const std::string& fingerprint) {
    std::lock_guard lock(mutex);
    seen.push_back(fingerprint);
  });
  const auto outcome = handshake(peers.client, peers.clientStore, record, peers.server, peers.serverStore, record);
  ASSERT_TRUE(outcome.clientReady && outcome.serverReady);
  // One call from each end, so a check that is skipped or run twice shows up here.
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& fingerprint : seen) {
    EXPECT_EQ(fingerprint.size(), 64u);
    EXPECT_EQ(fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  // Searched rather than indexed, since either end may finish its check first.
  EXPECT_NE(std::find(seen.begin(), seen.end(), peers.client.fingerprint()), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), peers.server.fingerprint()), seen.end());
}

TEST(SecureTLS, CertificatesOutsideTheirValidityAreRefusedUnderEveryPolicy) {
  TlsPeers peers;
  const struct {
    const char* name;
    // Offsets from now: -48h to -24h ended a day ago, 24h to 48h starts tomorrow.
    std::chrono::seconds notBefore, notAfter;
  } periods[] = {{"expired", -48h, -24h}, {"not yet valid", 24h, 48h}};
  for (const auto& period : periods) {
    const auto stale = test::identityWithValidity(peers.identities.path() / "stale", "test.stale", period.notBefore,
                                                  period.notAfter);
    // Trusting the key in both stores means authorized("stale") has no reason of its own to
    // refuse, which leaves the dates as the cause.
    test::trustDevice(*peers.serverStore, stale.fingerprint(), "stale");
    test::trustDevice(*peers.clientStore, stale.fingerprint(), "stale");
    const ZYLPeerTrustPolicy policies[] = {
        ZYLPeerTrustPolicy::authorized("stale"), ZYLPeerTrustPolicy::pairing(""),
        ZYLPeerTrustPolicy::local([](const std::string&) {})};
    // Each policy meets the stale certificate in both roles: 2 periods, 3 policies and 2 roles
    // give 12 handshakes, none of which may leave either end ready.
    for (const auto& policy : policies) {
      const auto asClient = handshake(stale, peers.clientStore, ZYLPeerTrustPolicy::pairing(""), peers.server,
                                      peers.serverStore, policy);
      EXPECT_FALSE(asClient.serverReady || asClient.clientReady) << period.name << " client";
      const auto asServer = handshake(peers.client, peers.clientStore, policy, stale, peers.serverStore,
                                      ZYLPeerTrustPolicy::pairing(""));
      EXPECT_FALSE(asServer.serverReady || asServer.clientReady) << period.name << " server";
    }
  }
}

TEST(SecureTLS, IdentityExportedForOpenSslInteroperates) {
  TlsPeers peers;
  test::TempFolder files;
  test::writePem(files.path() / "server.crt", peers.server.certificate());
  test::writePem(files.path() / "server.key", peers.server.identity().privateKey.get());
  test::writePem(files.path() / "client.crt", peers.client.certificate());
  test::writePem(files.path() / "client.key", peers.client.identity().privateKey.get());
  const auto path = [&](const char* name) { return (files.path() / name).string(); };

  // Our client against openssl s_server, which demands a client certificate
  // and answers every line reversed.
  {
    std::uint16_t port = 0;
    {
      // A port that was free a moment ago.
      asio::io_context context;
      // Port 0 lets the system choose. The probe closes at the end of this block, so s_server can
      // then bind the number.
      asio::ip::tcp::acceptor probe(context, {asio::ip::make_address("127.0.0.1"), 0});
      port = probe.local_endpoint().port();
    }
    test::ChildProcess server(test::openSslProgram(),
                              {"s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", path("server.crt"),
                               "-key", path("server.key"), "-Verify", "1", "-rev", "-naccept", "1"});
    std::optional<std::string> line;
    // s_server prints ACCEPT once it is listening, and connecting sooner could be refused. The
    // loop also stops when no further line comes, which the assertion below reports.
    while ((line = server.readLine(10s)) && *line != "ACCEPT") {
    }
    ASSERT_TRUE(line) << "s_server did not start";
    auto connection = ZYLSecureConnection::connect("127.0.0.1", port, peers.client, peers.clientStore,
                                                   ZYLPeerTrustPolicy::pairing(""), 10s);
    EXPECT_EQ(connection->peerFingerprint(), peers.server.fingerprint());
    connection->send(test::bytesOf("hello\n"));
    EXPECT_EQ(connection->receiveLine(64, 10s), test::bytesOf("olleh"));
  }

  // openssl s_client against our listener: with our certificate it gets the
  // greeting; without a certificate, limited to TLS 1.1 or to an old TLS 1.2
  // suite, it is refused.
  const std::vector<std::string> certificate = {"-cert", path("client.crt"), "-key", path("client.key")};
  // Adds the certificate to the options, so a refusal in those rows comes from the protocol
  // version or suite and not from a missing certificate.
  const auto with = [&](std::vector<std::string> options) {
    options.insert(options.end(), certificate.begin(), certificate.end());
    return options;
  };
  // The TLS 1.1 row lowers OpenSSL's security level to 0 so that the client itself is willing to
  // offer that version. Among the TLS 1.2 rows, the two AEAD suites pass and the two CBC suites
  // are refused.
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool accepted;
  } clients[] = {
      {"with certificate", certificate, true},
      {"without certificate", {}, false},
      {"TLS 1.1", with({"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"}), false},
      {"TLS 1.2 with AES-GCM", with({"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"}), true},
      {"TLS 1.2 with ChaCha20-Poly1305", with({"-tls1_2", "-cipher", "ECDHE-ECDSA-CHACHA20-POLY1305"}), true},
      {"TLS 1.2 with AES-CBC and SHA-1", with({"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA"}), false},
      {"TLS 1.2 with AES-CBC and SHA-256", with({"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA256"}), false},
  };
  for (const auto& client : clients) {
    test::AcceptedQueue queue;
    auto listener = test::startListener(peers.server, peers.serverStore, ZYLPeerTrustPolicy::pairing(""), queue);
    // exec replaces the shell, making the child process openssl itself. Input comes from
    // /dev/null, so -ign_eof is needed to keep s_client reading after its own input ends.
    std::string command = "exec '" + test::openSslProgram() + "' s_client -quiet -ign_eof -connect 127.0.0.1:" +
                          std::to_string(*listener->port());
    // Single quotes pass each option through the shell unchanged, so an option must not contain a
    // single quote.
    for (const auto& option : client.options) command += " '" + option + "'";
    command += " </dev/null 2>/dev/null";
    test::ChildProcess process("/bin/sh", {"-c", command});
    const auto accepted = queue.pop();
    ASSERT_TRUE(accepted) << client.name;
    const auto* connection = std::get_if<std::shared_ptr<ZYLSecureConnection>>(&*accepted);
    EXPECT_EQ(connection != nullptr, client.accepted) << client.name;
    if (!connection) {
      // The handshake itself fails: no connection is ready, so no fingerprint is asked for.
      const auto error = test::errorOf<ZYLSecureTransportError>(*accepted);
      ASSERT_TRUE(error) << client.name;
      EXPECT_EQ(error->kind(), ZYLSecureTransportError::Case::network) << client.name;
      // Only the row without a certificate has no options, and its error has to name the cause.
      if (client.options.empty()) {
        EXPECT_NE(error->description().find("certificate"), std::string::npos) << error->description();
      }
    }
    if (connection) {
      EXPECT_EQ((*connection)->peerFingerprint(), peers.client.fingerprint());
      (*connection)->send(test::bytesOf("welcome\n"));
      (*connection)->close();
    }
    // s_client ends when the listener's side closes, so its output can be read to the end. A
    // refused client must not have received any of the greeting.
    const auto output = process.remainingOutput(10s);
    EXPECT_EQ(output.find("welcome") != std::string::npos, client.accepted) << client.name << ": " << output;
  }
}

}  // namespace
}  // namespace zyl::core
