#pragma once
// `--coordinator real` of zyl-test-host-peer: the host's internet route as
// the application runs it. The peer registers its host and player devices
// at the backend stand-in as before; then the host role's internet client
// (over the host account just registered), an inert player client, a
// review-mode player workspace and the host role built on the peer's own
// service meet in the application's internet sessions coordinator, which
// pumps the host broker and serves the host's sessions. The main queue is
// Qt's event loop on the offscreen platform.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/https/https_client.hpp"
#include "stream-host/service/host_service.hpp"

namespace zyl::test::host_peer {

class RealCoordinator {
 public:
  // `drain` runs the main queue once; it is called while waiting here.
  RealCoordinator(std::shared_ptr<host::HostService> service, const platform::HttpsClient::TestOptions& backend,
                  const std::filesystem::path& root, std::function<void()> drain);
  ~RealCoordinator();
  RealCoordinator(const RealCoordinator&) = delete;
  RealCoordinator& operator=(const RealCoordinator&) = delete;

  // The host's internet device id, once its client is healthy, accepting
  // and its broker supported.
  const std::string& deviceID() const;
  // Decides the internet desktop request of the access's route.
  void decide(const std::string& access, const std::string& request, bool approve);
  // "invite PLAYER-DEVICE-ID [INPUTS]": the host's stream intent to that
  // player device of the account, for the current source (inputs 3 unless
  // given). False for any other line; a failure emits an "error" event.
  bool command(const std::string& line);
  // Emits {"event": "outgoingState", "state": ...} for each change seen.
  void watch();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace zyl::test::host_peer
