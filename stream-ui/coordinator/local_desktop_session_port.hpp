#pragma once
// What the coordinator uses of one local desktop session: the product binds
// ZYLLocalDesktopSession, tests bind a scripted one. The calls that take a
// stop token block (the coordinator makes them through offMain) and end
// early once it fires; the others return at once. Any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/device-services/bound_desktop_session.hpp"
#include "stream-core/discovery/discovery_datagrams.hpp"
#include "stream-core/local/local_desktop_media.hpp"
#include "stream-core/local/local_incoming_stream.hpp"
#include "stream-core/local/incoming_stream_request.hpp"
#include "stream-core/protocol/local_trust_record.hpp"
#include "stream-core/receiver/receiver_records.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::ui {

class LocalDesktopSessionPort {
 public:
  using End = core::ZYLLocalDesktopEnd;
  using UnlockedSession = core::ZYLLocalDesktopSession::UnlockedSession;

  // What creation takes; every field as ZYLLocalDesktopSession::create.
  struct Creation {
    core::ZYLDiscoveredHost host;
    core::ZYLLocalTrustRecord peer;
    std::string localID;
    std::string localName;
    std::shared_ptr<const core::ZYLDeviceIdentity> identity;
    std::shared_ptr<core::ZYLTrustStore> store;
    std::optional<core::ZYLLocalFirstStream> firstStream;
  };
  // Makes one session, or throws what the session's creation throws. Runs
  // off the main queue: it reads the trust store.
  using Factory = std::function<std::shared_ptr<LocalDesktopSessionPort>(const Creation& creation)>;
  // Sessions over ZYLLocalDesktopSession.
  static Factory product();

  virtual ~LocalDesktopSessionPort() = default;

  virtual core::UUID generation() const = 0;
  virtual std::string connectionID() const = 0;
  virtual core::ZYLLocalDesktopMedia start(std::int64_t width, std::int64_t height, std::int64_t fps,
                                           std::optional<std::int64_t> bitrate, std::string_view codec,
                                           bool automaticResolution,
                                           const core::ZYLReceiverMediaCapabilities& decoder,
                                           std::optional<UnlockedSession> resume, std::stop_token stop) = 0;
  virtual void markMediaReady(std::stop_token stop) = 0;
  virtual End observe(std::stop_token stop) = 0;
  // Runs to its end whatever happens (no token).
  virtual End stop() = 0;
  virtual void fence() = 0;
  virtual bool windowsKeyboard(std::string_view operation, std::optional<std::int64_t> scan, bool shifted,
                               std::stop_token stop) = 0;
  virtual std::optional<UnlockedSession> unlockedSession() const = 0;
  // The same object on every call: what the receiver service binds.
  virtual std::shared_ptr<core::ZYLBoundDesktopSession> boundSession() = 0;
};

// The session's generation text ("8-4-4-4-12" hex) as a UUID; nothing for
// any other text.
std::optional<core::UUID> generationFromText(std::string_view text);

}  // namespace zyl::ui
