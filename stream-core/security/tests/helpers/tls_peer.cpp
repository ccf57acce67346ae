// A second process for the identity and transport tests.
//
//   tls_peer fingerprint KEYCHAIN NAMESPACE
//     prints the identity's fingerprint.
//   tls_peer listen KEYCHAIN NAMESPACE POLICY
//     prints "port N", then serves one connection: "accepted FINGERPRINT"
//     and an echo of every line until the peer leaves, or "refused ERROR".
//   tls_peer connect KEYCHAIN NAMESPACE HOST PORT POLICY
//     prints "connected FINGERPRINT", sends "hello", prints "echo LINE".
//
// POLICY is pairing:ID, authorized:ID or local:FINGERPRINT (accepts only
// that fingerprint). The trust store lives in the KEYCHAIN folder too.
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <string>

#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-core/security/trust_store.hpp"

namespace {

using namespace zyl::core;
using namespace std::chrono_literals;

ZYLPeerTrustPolicy policyOf(const std::string& text) {
  const auto colon = text.find(':');
  const auto kind = text.substr(0, colon);
  const auto value = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  if (kind == "pairing") return ZYLPeerTrustPolicy::pairing(value);
  if (kind == "authorized") return ZYLPeerTrustPolicy::authorized(value);
  if (kind == "local") {
    return ZYLPeerTrustPolicy::local([value](const std::string& fingerprint) {
      if (fingerprint != value) throw ZYLSecureTransportError::peerRejected();
    });
  }
  throw std::invalid_argument("unknown policy " + text);
}

std::string text(const zyl::platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

int listen(const std::string& ns, const std::string& policy) {
  const ZYLDeviceIdentity identity(ns);
  std::promise<void> finished;
  std::once_flag once;
  auto listener = ZYLSecureListener::create(
      0, identity, ZYLTrustStore::create(ns), policyOf(policy), 10s, [&finished, &once](ZYLSecureListener::Result result) {
        if (auto* error = std::get_if<std::exception_ptr>(&result)) {
          try {
            std::rethrow_exception(*error);
          } catch (const std::exception& failure) {
            std::cout << "refused " << failure.what() << std::endl;
          }
        } else {
          const auto& connection = std::get<0>(result);
          std::cout << "accepted " << connection->peerFingerprint() << std::endl;
          try {
            for (;;) {
              auto line = connection->receiveLine(4096, 30s);
              line.push_back('\n');
              connection->send(line);
            }
          } catch (const std::exception&) {
          }
        }
        std::call_once(once, [&finished] { finished.set_value(); });
      }, "127.0.0.1");
  listener->start();
  std::cout << "port " << *listener->port() << std::endl;
  finished.get_future().wait();
  return 0;
}

int connect(const std::string& ns, const std::string& host, const std::string& port, const std::string& policy) {
  const ZYLDeviceIdentity identity(ns);
  try {
    auto connection = ZYLSecureConnection::connect(host, static_cast<std::uint16_t>(std::stoi(port)), identity,
                                                   ZYLTrustStore::create(ns), policyOf(policy), 10s);
    std::cout << "connected " << connection->peerFingerprint() << std::endl;
    connection->send(zyl::platform::asBytes("hello\n"));
    std::cout << "echo " << text(connection->receiveLine(4096, 10s)) << std::endl;
    return 0;
  } catch (const std::exception& failure) {
    std::cout << "failed " << failure.what() << std::endl;
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc > 2) ::setenv("ZYL_KEYCHAIN_DIR", argv[2], 1);
    if (mode == "fingerprint" && argc == 4) {
      std::cout << ZYLDeviceIdentity(argv[3]).fingerprint() << std::endl;
      return 0;
    }
    if (mode == "listen" && argc == 5) return listen(argv[3], argv[4]);
    if (mode == "connect" && argc == 7) return connect(argv[3], argv[4], argv[5], argv[6]);
    std::cerr << "usage: tls_peer fingerprint|listen|connect KEYCHAIN NAMESPACE ...\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "tls_peer: " << error.what() << '\n';
    return 1;
  }
}
