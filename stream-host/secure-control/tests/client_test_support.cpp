#include "stream-host/secure-control/tests/client_test_support.hpp"

#include <cstdlib>

#include "tests/support/temp_folder.hpp"

namespace zyl::test {

const host::ZYLDeviceIdentity& loadedHostIdentity() {
  static const TempFolder folder;
  static const bool pointed = [] {
    return ::setenv("ZYL_KEYCHAIN_DIR", (folder.path() / "keychain").c_str(), 1) == 0;
  }();
  (void)pointed;
  return host::ZYLDeviceIdentity::loaded();
}

OneConnectionServer::OneConnectionServer(const HostIdentity& identity, Serve serve)
    : thread_([this, parameters = identity.parameters(), serve = std::move(serve)](std::stop_token stop) {
        platform::UniqueFd accepted;
        // Once more after a stop, for a client already waiting in the backlog.
        for (bool last = false; !accepted && !last;) {
          last = stop.stop_requested();
          accepted = acceptor_.accept(50ms);
        }
        if (!accepted) return;
        connected_ = true;
        host::ZYLTLSConnection connection(std::move(accepted), parameters);
        try {
          connection.start(10s);
        } catch (const std::exception&) {
          return;  // the client gave up on the handshake
        }
        try {
          serve(connection);
        } catch (const std::exception&) {
          // The client went away first; what was served is recorded.
        }
      }) {}

void OneConnectionServer::finish() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace zyl::test
