#pragma once
// One native media session: from the key announcement on an admitted
// connection to the end of streaming. It reads the player's capability,
// checks the token and the codecs, sizes the bitrate, makes the UDP sender,
// sends the hello, starts capture and encoding, and then watches the control
// connection (ready marker, the player's stop), keeps the UDP path alive,
// flushes game-controller output and, for desktop players, re-checks the
// authorization. Every failure becomes the server's status and telemetry
// "error"; the end of the session then decides what the arming becomes.
//
// Made and run on the engine server's queue; run() returns when the session
// is over and throws nothing. It touches the server's fields only under the
// server's lock. Capture and sender callbacks hold the sender and the
// capture weakly, the telemetry and the session's current flag, never the
// session; once the session ends (or gives up on its capture start) they
// pass nothing on.
#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/unique_fd.hpp"
#include "stream-host/desktop/desktop_engine_authorization.hpp"
#include "stream-host/engine/capture_start.hpp"
#include "stream-host/engine/engine_server.hpp"
#include "stream-host/engine/session_socket.hpp"

namespace zyl::host {

class NativeSession {
 public:
  // The status once capture runs, e.g. "Streaming Display · 1920×1080 @ 60 FPS".
  static std::string streamingStatus(const StreamProfile& profile);

  NativeSession(EngineServer& server, std::shared_ptr<SessionSocket> client, in_addr peer,
                std::optional<DesktopEngineAuthorization> desktop);

  void run();

 private:
  void open();
  void startCapture();
  void resetTelemetry(const ScreenCapture& capture);
  void loop();
  void checkDesktop();
  // The bytes after the capability; true when the session is over.
  bool readControl();
  void end();
  void refuse();
  // Ends what the session writes and waits, at most a second, until the
  // bridge has passed it on.
  void drain();

  EngineServer& server_;
  const std::shared_ptr<SessionSocket> client_;
  const int socket_;
  const in_addr peer_;
  const std::optional<DesktopEngineAuthorization> desktop_;

  StreamProfile profile_;
  std::uint64_t token_ = 0;
  std::optional<std::uint64_t> displayRevision_;
  std::shared_ptr<ZYLMediaSessionCrypto> crypto_;
  ZYLCapability capability_;
  int audioChannels_ = 2;
  std::int64_t videoMbps_ = 1;
  bool gamepadReady_ = false;
  std::shared_ptr<UDPMediaSender> sender_;
  std::shared_ptr<ScreenCapture> capture_;
  const SessionCurrent current_ = std::make_shared<std::atomic<bool>>(true);
  std::uint64_t nextAuthorizationCheck_ = 0;
};

}  // namespace zyl::host
