/*
 * Checks the TLS policy of signaling connections at three depths. configure_wss_tls is called
 * directly to see which hosts and contexts it accepts, configured contexts then perform real
 * handshakes with a TlsTestServer, and verify is finally called on single leaves to pin down name
 * matching. The fixture creates its authorities anew for each test and points the certificate
 * variables at the one root meant to be trusted. A context can be configured once, so the tests
 * make a new one wherever they need another configuration.
 */
#include "signaling/wss_tls.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_authority.hpp"
#include "signaling/tests/support/tls_test_server.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::internet::transport {
namespace {

using test::TestAuthority;

// The tests' build of the library takes "localhost" as the signaling host.
const std::string kHost = "localhost";

using Context = std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)>;
Context clientContext() { return {SSL_CTX_new(TLS_client_method()), SSL_CTX_free}; }

// A root the system trusts (through SSL_CERT_FILE), its intermediate, and a
// root it does not know.
class WssTls : public ::testing::Test {
 protected:
  WssTls() {
    root_.writePem(folder_.path() / "roots.pem");
    // An empty directory, so that no roots of the machine are picked up through SSL_CERT_DIR.
    std::filesystem::create_directory(folder_.path() / "none");
  }

  // Declaration order matters: the folder must exist before the paths below are built from it, and
  // root_ before the intermediate it issues.
  test::TempFolder folder_;
  TestAuthority root_{"Test Root"};
  TestAuthority intermediate_{root_, "Test Intermediate"};
  TestAuthority stranger_{"Unknown Root"};
  test::ScopedEnvironment certFile_{"SSL_CERT_FILE", (folder_.path() / "roots.pem").string()};
  test::ScopedEnvironment certDir_{"SSL_CERT_DIR", (folder_.path() / "none").string()};
};

// The host is compared as an exact string, so spellings that DNS treats as equal, such as
// "LOCALHOST", are refused here. The last row passes the right host with a non-null reserved
// pointer, which alone causes the refusal.
TEST_F(WssTls, ConfiguresOnlyAFreshContextForTheBuildsExactHost) {
  struct Case {
    const char* name;
    std::string host;
    bool reserved;
    bool configured;
  };
  for (const Case& c : {Case{"the host", kHost, false, true}, Case{"upper case", "LOCALHOST", false, false},
                        Case{"Capitalised", "Localhost", false, false}, Case{"a trailing dot", "localhost.", false, false},
                        Case{"the address", "127.0.0.1", false, false}, Case{"empty", "", false, false},
                        Case{"with the port", "localhost:47443", false, false},
                        Case{"reserved given", kHost, true, false}}) {
    auto context = clientContext();
    int reserved = 0;
    EXPECT_EQ(configure_wss_tls(context.get(), c.host, c.reserved ? &reserved : nullptr), c.configured) << c.name;
    // A refusal leaves nothing behind: the context can still be configured.
    if (!c.configured) {
      // Succeeds only if the refused call left the context's policy slot empty, because a filled
      // slot makes configure_wss_tls return false.
      EXPECT_TRUE(configure_wss_tls(context.get(), kHost, nullptr)) << c.name;
    }
    // By now each row's context has been configured, by the first call or by the retry, so the
    // minimum version holds for refused rows too.
    EXPECT_EQ(SSL_CTX_get_min_proto_version(context.get()), TLS1_2_VERSION) << c.name;
  }
  EXPECT_FALSE(configure_wss_tls(nullptr, kHost, nullptr));
}

// The first call stores the host in the context's ex_data slot, and the second finds it there and
// refuses, even for the same host.
TEST_F(WssTls, ASecondConfigurationOfOneContextIsRefused) {
  auto context = clientContext();
  ASSERT_TRUE(configure_wss_tls(context.get(), kHost, nullptr));
  EXPECT_FALSE(configure_wss_tls(context.get(), kHost, nullptr));
}

TEST_F(WssTls, HandshakesOnlyWithATrustedServerForTheHost) {
  const auto server = intermediate_.issueServer({kHost});
  const auto otherName = intermediate_.issueServer({"other.test"});
  const auto unknown = stranger_.issueServer({kHost});
  const auto direct = root_.issueServer({kHost});
  // Certificates the server sends beyond its chain, to reach a given count.
  std::vector<std::unique_ptr<TestAuthority>> extras;
  // Fifteen extras are the most a row needs: seventeen certificates less the leaf and the
  // intermediate.
  for (int count = 0; count < 15; ++count) extras.push_back(std::make_unique<TestAuthority>("Extra"));
  // Returns borrowed pointers, so server, intermediate_ and extras must outlive the servers that
  // use them. sending(16) adds fourteen extras and sending(17) fifteen.
  const auto sending = [&](int total) {
    std::vector<X509*> chain{server.certificate.get(), intermediate_.certificate()};
    for (int index = 0; static_cast<int>(chain.size()) < total; ++index) chain.push_back(extras[index]->certificate());
    return chain;
  };

  struct Case {
    const char* name;
    test::TlsServerSetup setup;
    bool completes;
  };
  // The refused rows each break one condition: version, root, name, a complete path or the number
  // sent. The last two rows sit on either side of the limit of 16 in verify, which counts what the
  // server sent, leaf included; the sixteen-certificate row also shows that unrelated extras do no
  // harm.
  const std::vector<Case> cases = {
      {"leaf and intermediate", {{server.certificate.get(), intermediate_.certificate()}, server.key.get()}, true},
      {"issued by the root itself", {{direct.certificate.get()}, direct.key.get()}, true},
      {"TLS 1.2 only",
       {{server.certificate.get(), intermediate_.certificate()}, server.key.get(), TLS1_2_VERSION, TLS1_2_VERSION},
       true},
      {"TLS 1.3 only",
       {{server.certificate.get(), intermediate_.certificate()}, server.key.get(), TLS1_3_VERSION, TLS1_3_VERSION},
       true},
      {"TLS 1.1 only",
       {{server.certificate.get(), intermediate_.certificate()}, server.key.get(), TLS1_1_VERSION, TLS1_1_VERSION},
       false},
      {"an unknown authority", {{unknown.certificate.get()}, unknown.key.get()}, false},
      {"another host's certificate",
       {{otherName.certificate.get(), intermediate_.certificate()}, otherName.key.get()},
       false},
      {"the intermediate left out", {{server.certificate.get()}, server.key.get()}, false},
      {"sixteen certificates sent", {sending(16), server.key.get()}, true},
      {"seventeen certificates sent", {sending(17), server.key.get()}, false},
  };
  for (const auto& c : cases) {
    // Both ends are new for each row, as the server takes a single connection and a configured
    // context refuses a second configuration.
    test::TlsTestServer peer(c.setup);
    auto context = clientContext();
    ASSERT_TRUE(configure_wss_tls(context.get(), kHost, nullptr));
    EXPECT_EQ(test::handshakeWith(context.get(), peer.port(), kHost), c.completes) << c.name;
  }
}

// A leaf whose only name is `pattern`, checked for `host` as the handshake would.
int verdictFor(const TestAuthority& authority, const std::string& pattern, std::string host) {
  const auto leaf = authority.issueServer({pattern});
  // The store stays empty and no untrusted certificates are passed, so verify sees the leaf alone
  // and a verdict of 1 cannot come from roots in this store.
  std::unique_ptr<X509_STORE, void (*)(X509_STORE*)> store(X509_STORE_new(), X509_STORE_free);
  std::unique_ptr<X509_STORE_CTX, void (*)(X509_STORE_CTX*)> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  // -1 marks a failed setup, which keeps it apart from verify's own 0 and 1.
  if (X509_STORE_CTX_init(context.get(), store.get(), leaf.certificate.get(), nullptr) != 1) return -1;
  // verify takes the host as a non-const void pointer, hence the by-value parameter whose address
  // is passed here.
  return verify(context.get(), &host);
}

TEST_F(WssTls, AWildcardMustBeAWholeLabel) {
  EXPECT_EQ(verdictFor(root_, "*.zyl.test", "signal.zyl.test"), 1);
  // The star covers only part of the label, which the no-partial-wildcards flag in verify rules
  // out, although the text would match.
  EXPECT_EQ(verdictFor(root_, "sig*.zyl.test", "signal.zyl.test"), 0);
  EXPECT_EQ(verdictFor(root_, "signal.zyl.test", "Signal.zyl.test"), 1) << "DNS names compare without case";
  // The name matches exactly, so this 0 comes from the chain check and shows that a matching name
  // is not enough without a known root.
  EXPECT_EQ(verdictFor(stranger_, "signal.zyl.test", "signal.zyl.test"), 0);
}

}  // namespace
}  // namespace zyl::internet::transport
