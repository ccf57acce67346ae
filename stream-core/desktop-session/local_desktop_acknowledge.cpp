// The answers a local desktop session gives the desktop host that starts
// its native stream through this device's receiver service, and the
// adapter the service binds.
#include <exception>

#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

using platform::Json;
using namespace std::chrono_literals;

namespace {

constexpr auto kStreamWait = 5s;
constexpr auto kStreamPoll = 20ms;

// Both documents keep the order of their table; hosts read them by name.
std::optional<std::string> written(const Json& document) {
  try {
    return platform::writeJsonWithLeading(
        document, {"product", "protocolVersion", "desktopVersion", "status", "receiverId", "sessionId",
                   "authorizationGeneration"});
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A string member taken out of `document`, when it is one.
std::optional<std::string> takeText(Json& document, const char* name) {
  const auto found = document.find(name);
  if (found == document.end() || !found->is_string()) return std::nullopt;
  std::string text = found->get<std::string>();
  document.erase(found);
  return text;
}

// Holds the session weakly: the receiver service may keep the adapter
// after the client let go of the session. The permission is held weakly
// too, so a service stop still closes it while a stream receiver holds it.
class BoundLocalDesktopSession final : public ZYLBoundDesktopSession {
 public:
  BoundLocalDesktopSession(std::weak_ptr<ZYLLocalDesktopSession> session,
                           std::weak_ptr<ZYLLocalDesktopPermission> permission)
      : session_(std::move(session)), permission_(std::move(permission)) {}

  std::optional<std::string> receiverInfo(std::string_view key, std::string_view address) override {
    const auto session = session_.lock();
    return session ? session->receiverInfo(key, address) : std::nullopt;
  }
  std::optional<std::string> acknowledge(std::string_view body, std::string_view key,
                                         std::string_view address) override {
    const auto session = session_.lock();
    return session ? session->acknowledge(body, key, address, {}) : std::nullopt;
  }
  void closePermission() override {
    if (const auto permission = permission_.lock()) permission->close();
  }

 private:
  const std::weak_ptr<ZYLLocalDesktopSession> session_;
  const std::weak_ptr<ZYLLocalDesktopPermission> permission_;
};

}  // namespace

std::optional<std::string> ZYLLocalDesktopSession::receiverInfo(std::string_view key, std::string_view address) {
  {
    std::lock_guard lock(mutex_);
    if (state_.closing || key != permission_->peer().key || address != state_.route || !state_.submitted)
      return std::nullopt;
  }
  if (!permission_->permits()) return std::nullopt;
  return written(desktopReply({{"status", "ready"}, {"receiverId", localID_}}));
}

std::optional<std::string> ZYLLocalDesktopSession::acknowledge(std::string_view body, std::string_view key,
                                                               std::string_view address, std::stop_token stop) {
  // Step 1: a native session's own host, after the request, still open.
  std::string route;
  std::string source;
  std::optional<ZYLLocalDesktopLease> previous;
  {
    std::lock_guard lock(mutex_);
    if (state_.smartProfile || state_.closing || key != permission_->peer().key || address != state_.route ||
        !state_.submitted)
      return std::nullopt;
    route = state_.route;
    source = state_.source;
    previous = state_.lease;
  }
  if (!permission_->permits()) return std::nullopt;

  // Steps 2 to 4: the host's document is the session's lease plus its
  // route and platform.
  std::optional<ZYLLocalDesktopLease> offered;
  try {
    Json document = ZYLLocalWire::object(body, kRequestLimit);
    if (takeText(document, "hostAddress") != route) return std::nullopt;
    if (takeText(document, "hostPlatform") != host_.operatingSystem) return std::nullopt;
    offered = ZYLLocalDesktopLease::parse(document, host_.id, clientID_, source, previous, std::nullopt, false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (offered->status != "approved") return std::nullopt;

  // Step 5: an Android host streams once its own lease is approved; any
  // other host once media has arrived. The status queries and the media
  // mark run meanwhile on other threads.
  const bool android = host_.operatingSystem == "android";
  const auto deadline = platform::monotonicNow() + kStreamWait;
  for (;;) {
    bool closing = false;
    {
      std::lock_guard lock(mutex_);
      const bool ready = android ? state_.lease && state_.lease->status == "approved" : state_.mediaReady;
      if (ready) break;
      closing = state_.closing;
    }
    if (platform::monotonicNow() >= deadline) {
      if (android) break;
      return std::nullopt;
    }
    if (closing || !permission_->permits()) return std::nullopt;
    // A stopped caller cannot end the wait early: it still paces.
    if (!platform::sleepFor(kStreamPoll, stop)) platform::sleepFor(kStreamPoll);
  }

  // Step 6: still open, and the host's lease is the session's current one.
  {
    std::lock_guard lock(mutex_);
    if (state_.closing) return std::nullopt;
  }
  if (!permission_->permits()) return std::nullopt;
  std::optional<ZYLLocalDesktopLease> current;
  {
    std::lock_guard lock(mutex_);
    if (state_.closing) return std::nullopt;
    current = state_.lease;
  }
  if (!current || !(*current == *offered)) return std::nullopt;
  return written(desktopReply(
      {{"status", "accepted"}, {"sessionId", current->sessionID}, {"authorizationGeneration", current->generation}}));
}

std::shared_ptr<ZYLBoundDesktopSession> ZYLLocalDesktopSession::boundSession() {
  std::lock_guard lock(mutex_);
  if (!bound_) bound_ = std::make_shared<BoundLocalDesktopSession>(weak_from_this(), permission_);
  return bound_;
}

}  // namespace zyl::core
