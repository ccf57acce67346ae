// A second process for the identity and transport tests.
//
//   tls_peer fingerprint KEYCHAIN NAMESPACE
//     prints the identity's fingerprint.
//   tls_peer listen KEYCHAIN NAMESPACE POLICY
//     prints "port N", then serves one connection: "accepted FINGERPRINT"
//     and an echo of every line until the peer leaves, or "refused ERROR".
//   tls_peer connect KEYCHAIN NAMESPACE HOST PORT POLICY
//     prints "connected FINGERPRINT", sends "hello", prints "echo LINE".
//   tls_peer starve KEYCHAIN NAMESPACE SECONDS
//     listens under pairing:, prints "port N", takes every descriptor the
//     process may have and prints "starved", gives them back after SECONDS
//     and prints "freed", then prints "accepted FINGERPRINT" for the first
//     connection that completes a handshake and ends.
//
// POLICY is pairing:ID, authorized:ID or local:FINGERPRINT (accepts only
// that fingerprint). The trust store lives in the KEYCHAIN folder too.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>
#include <iostream>
#include <mutex>
#include <string>

#include "platform/unique_fd.hpp"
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

// Every descriptor the process may still open, held open, with the limit
// lowered so that takes only a few.
std::vector<zyl::platform::UniqueFd> takeEveryDescriptor() {
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(highest) + 16;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  std::vector<zyl::platform::UniqueFd> taken;
  for (;;) {
    zyl::platform::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!fd) return taken;
    taken.push_back(std::move(fd));
  }
}

int starve(const std::string& ns, const std::string& seconds) {
  const ZYLDeviceIdentity identity(ns);
  std::promise<std::string> accepted;
  std::once_flag once;
  auto listener = ZYLSecureListener::create(
      0, identity, ZYLTrustStore::create(ns), ZYLPeerTrustPolicy::pairing(""), 30s,
      [&](ZYLSecureListener::Result result) {
        if (const auto* connection = std::get_if<std::shared_ptr<ZYLSecureConnection>>(&result))
          std::call_once(once, [&] { accepted.set_value((*connection)->peerFingerprint()); });
      },
      "127.0.0.1");
  listener->start();
  std::cout << "port " << *listener->port() << std::endl;
  {
    const auto taken = takeEveryDescriptor();
    std::cout << "starved " << taken.size() << std::endl;
    std::this_thread::sleep_for(std::chrono::seconds(std::stoi(seconds)));
  }
  std::cout << "freed" << std::endl;
  auto fingerprint = accepted.get_future();
  if (fingerprint.wait_for(30s) != std::future_status::ready) return 1;
  std::cout << "accepted " << fingerprint.get() << std::endl;
  return 0;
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
    if (mode == "starve" && argc == 5) return starve(argv[3], argv[4]);
    std::cerr << "usage: tls_peer fingerprint|listen|connect|starve KEYCHAIN NAMESPACE ...\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "tls_peer: " << error.what() << '\n';
    return 1;
  }
}
