#pragma once
// A scripted peer for TLS clients: a Python TLS server on 127.0.0.1
// (an http.server handler, or a one-line reader) that requires the client's
// certificate, records the raw bytes of each request and answers with
// bytes the test chose beforehand. Stopped when the object goes away.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "stream-core/security/device_identity.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::test {

class ControlPeer {
 public:
  enum class Mode { http, line };

  // Serves as `server` to the one client presenting `client`'s certificate.
  ControlPeer(Mode mode, const core::ZYLTLSIdentity& server, const core::ZYLTLSIdentity& client);
  ControlPeer(Mode mode, const core::ZYLDeviceIdentity& server, const core::ZYLDeviceIdentity& client)
      : ControlPeer(mode, server.identity(), client.identity()) {}

  std::uint16_t port() const { return port_; }
  // The raw bytes the next connections are answered with, then closed.
  void respond(std::string_view raw);
  // The next connections get no answer at all.
  void stayQuiet();
  // The raw bytes of the next request the peer read; nothing when none came.
  std::optional<std::string> nextRequest(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  TempFolder folder_;
  std::unique_ptr<ChildProcess> process_;
  std::uint16_t port_ = 0;
};

}  // namespace zyl::test
