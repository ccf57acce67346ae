// The review's port over the coordinator and its player workspace.
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/internet/connect_review.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/session/desktop_session_context.hpp"

namespace zyl::player {
namespace {

class SessionsPort final : public ConnectReview::Port {
 public:
  using Json = platform::Json;
  using Subscription = ConnectReview::Subscription;

  explicit SessionsPort(std::weak_ptr<InternetSessions> sessions) : sessions_(std::move(sessions)) {}

  bool busy() const override {
    const auto sessions = sessions_.lock();
    return sessions && *sessions->busy.current();
  }
  std::string detail() const override {
    const auto sessions = sessions_.lock();
    return sessions ? *sessions->detail.current() : std::string();
  }
  void setDetail(std::string value) override {
    if (const auto sessions = sessions_.lock()) sessions->setDetail(std::move(value));
  }
  std::optional<std::string> incomingIntentID() const override {
    const auto sessions = sessions_.lock();
    return sessions ? sessions->incomingIntentID() : std::nullopt;
  }
  std::string outgoingState() const override {
    const auto sessions = sessions_.lock();
    return sessions ? *sessions->outgoingState.current() : std::string();
  }
  Json snapshot(bool host) const override {
    const auto sessions = sessions_.lock();
    if (!sessions) return Json::object();
    return (host ? sessions->hostClient : sessions->playerClient)->snapshot;
  }
  int availableDesktopInputs() const override {
    const auto sessions = sessions_.lock();
    return sessions ? sessions->host->availableDesktopInputs() : 0;
  }
  std::string text(const std::string& key) const override { return InternetSessions::text(key); }
  std::string localizedCopy(const std::string& text) const override {
    return host::ZYLHostRoleText::localizedCopy(text);
  }
  void beginHostIntent(const InternetDevice& peer, const Json& source, int inputs) override {
    if (const auto sessions = sessions_.lock()) sessions->beginHostIntent(peer, source, inputs);
  }
  void cancelHostIntent() override {
    if (const auto sessions = sessions_.lock()) sessions->cancelHostIntent();
  }
  void connect(const std::string& id, PlayerStreamingPreferences quality, int inputs,
               std::optional<Json> expectedPair) override {
    if (const auto sessions = sessions_.lock())
      sessions->connect(id, std::move(quality), inputs, std::nullopt, std::move(expectedPair));
  }
  void decideIntent(const Json& intent, const InternetDevice& peer, bool accept,
                    PlayerStreamingPreferences quality) override {
    if (const auto sessions = sessions_.lock()) sessions->decideIntent(intent, peer, accept, std::move(quality));
  }
  void dropRequest(const std::string& id) override {
    if (const auto sessions = sessions_.lock()) sessions->requestedMedia.erase(id);
  }
  void cancelDesktop(const std::string& key) override {
    const auto sessions = sessions_.lock();
    if (sessions && sessions->player) sessions->player->desktop->cancel(key);
  }
  std::optional<bool> context(const std::string& key) const override {
    const auto sessions = sessions_.lock();
    if (!sessions || !sessions->player) return std::nullopt;
    const auto record = sessions->player->desktop->context(key);
    if (!record) return std::nullopt;
    return record->active;
  }
  std::optional<std::string> result(const std::string& key) const override {
    const auto sessions = sessions_.lock();
    if (!sessions || !sessions->player) return std::nullopt;
    const auto results = sessions->player->results.current();
    const auto found = results->find(key);
    if (found == results->end()) return std::nullopt;
    return found->second;
  }
  Subscription observeWorkspace(std::function<void()> observer) override {
    const auto sessions = sessions_.lock();
    if (!sessions || !sessions->player) return {};
    return sessions->player->observeChanges(std::move(observer));
  }
  Subscription observeCoordinator(std::function<void()> observer) override {
    const auto sessions = sessions_.lock();
    if (!sessions) return {};
    return sessions->observeChanges(std::move(observer));
  }

 private:
  const std::weak_ptr<InternetSessions> sessions_;
};

}  // namespace

std::shared_ptr<ConnectReview::Port> sessionsPort(const std::shared_ptr<InternetSessions>& sessions) {
  return std::make_shared<SessionsPort>(sessions);
}

}  // namespace zyl::player
