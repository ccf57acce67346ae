// The target end of the code pairing dialogue as a second process, with the
// keychain of its own environment ($ZYL_KEYCHAIN_DIR).
//
//   code_pairing_peer NAMESPACE DEVICE_ID ACCESS_CODE REQUIRES_CODE PEER_LABEL COUNT
//
// Prints "fingerprint F" and "port N", then serves COUNT connections one
// after the other on one attempt limiter. After each it prints "accepted ID"
// or "failed ERROR", one "trusted FINGERPRINT NAME" line per trusted device,
// and "end".
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>

#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/security/secure_listener.hpp"

namespace {

using namespace zyl::core;
using namespace std::chrono_literals;

class Connections {
 public:
  void push(ZYLSecureListener::Result result) {
    std::lock_guard lock(mutex_);
    results_.push_back(std::move(result));
    arrived_.notify_all();
  }
  ZYLSecureListener::Result pop() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return !results_.empty(); });
    auto result = std::move(results_.front());
    results_.pop_front();
    return result;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<ZYLSecureListener::Result> results_;
};

std::string outcome(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return failure.what();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: code_pairing_peer NAMESPACE DEVICE_ID ACCESS_CODE REQUIRES_CODE PEER_LABEL COUNT\n";
    return 2;
  }
  const std::string ns = argv[1], deviceID = argv[2], accessCode = argv[3], label = argv[5];
  const bool requiresCode = std::string(argv[4]) == "1";
  const int count = std::stoi(argv[6]);

  const ZYLDeviceIdentity identity(ns);
  const auto store = ZYLTrustStore::create(ns);
  ZYLPairingAttemptLimiter limiter;
  Connections connections;
  // The handler only queues: dialogues run one at a time on the main thread.
  const auto listener = ZYLSecureListener::create(0, identity, store, ZYLPeerTrustPolicy::pairing(""), 10s,
                                                  [&connections](ZYLSecureListener::Result result) {
                                                    connections.push(std::move(result));
                                                  }, "127.0.0.1");
  listener->start();
  std::cout << "fingerprint " << identity.fingerprint() << "\nport " << *listener->port() << std::endl;

  for (int served = 0; served < count; ++served) {
    auto result = connections.pop();
    if (auto* error = std::get_if<std::exception_ptr>(&result)) {
      std::cout << "failed " << outcome(*error) << "\n";
    } else {
      const auto& connection = std::get<0>(result);
      try {
        const auto requester =
            ZYLDevicePairing::accept(*connection, identity, *store, label, deviceID, accessCode, requiresCode, limiter);
        std::cout << "accepted " << requester << "\n";
      } catch (...) {
        std::cout << "failed " << outcome(std::current_exception()) << "\n";
      }
      connection->close();
    }
    for (const auto& [fingerprint, name] : store->trustedDevices()) {
      std::cout << "trusted " << fingerprint << " " << name << "\n";
    }
    std::cout << "end" << std::endl;
  }
  listener->cancel();
  return 0;
}
