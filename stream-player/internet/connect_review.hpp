#pragma once
// The review of one internet stream, without a toolkit: the panel's view
// state (inputs, waiting, failure) and the values its streaming request
// view shows, over the coordinator and the workspace it reports every
// decision to. Three directions: this host offering its screen (`host`),
// this player connecting (`player`), and a host's invitation to this player
// (`incomingHost`). Main queue only; the watchers run on the main queue's
// turn after a change, never inside the announcement.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "platform/published.hpp"
#include "stream-player/records/internet_device.hpp"
#include "stream-player/records/player_streaming_preferences.hpp"
#include "stream-player/window/rules/streaming_request_presentation.hpp"

namespace zyl::player {

class InternetSessions;

class ConnectReview {
 public:
  using Json = platform::Json;
  using Subscription = platform::Published<std::uint64_t>::Subscription;

  // What the review reads and asks of the coordinator and the workspace;
  // sessionsPort() is the application's, tests record.
  class Port {
   public:
    virtual ~Port() = default;
    virtual bool busy() const = 0;
    virtual std::string detail() const = 0;
    virtual void setDetail(std::string value) = 0;
    virtual std::optional<std::string> incomingIntentID() const = 0;
    virtual std::string outgoingState() const = 0;
    // The snapshot of the host client (`host`) or the player client.
    virtual Json snapshot(bool host) const = 0;
    virtual int availableDesktopInputs() const = 0;
    // An internet text and a host catalog text, in the user's language.
    virtual std::string text(const std::string& key) const = 0;
    virtual std::string localizedCopy(const std::string& text) const = 0;
    virtual void beginHostIntent(const InternetDevice& peer, const Json& source, int inputs) = 0;
    virtual void cancelHostIntent() = 0;
    virtual void connect(const std::string& id, PlayerStreamingPreferences quality, int inputs,
                         std::optional<Json> expectedPair) = 0;
    virtual void decideIntent(const Json& intent, const InternetDevice& peer, bool accept,
                              PlayerStreamingPreferences quality) = 0;
    // Forgets what a player connection to `id` asked for.
    virtual void dropRequest(const std::string& id) = 0;
    virtual void cancelDesktop(const std::string& key) = 0;
    // The desktop context of `key`: none, or whether it is active.
    virtual std::optional<bool> context(const std::string& key) const = 0;
    // The workspace's result text of `key`, if any.
    virtual std::optional<std::string> result(const std::string& key) const = 0;
    // Each observer runs on the main queue's turn after a burst of changes.
    [[nodiscard]] virtual Subscription observeWorkspace(std::function<void()> observer) = 0;
    [[nodiscard]] virtual Subscription observeCoordinator(std::function<void()> observer) = 0;
  };

  // What a review is opened with.
  struct Opening {
    InternetDevice peer;
    PlayerStreamingPreferences quality;
    StreamingRequestDirection direction = StreamingRequestDirection::player;
    Json source = Json::object();
    std::optional<Json> intent;
    std::optional<Json> expectedPair;
  };

  // The view's fixed texts.
  struct Content {
    std::string device;
    std::string route;
    std::string source;
    std::string profile;
    std::string identity;
    friend bool operator==(const Content&, const Content&) = default;
  };

  // The route line, shown as written in every language.
  static constexpr const char* kRoute = "Internet";
  // Workspace results that do not end a review while a context exists.
  static constexpr const char* kUnknownStatus = "Status belum diketahui";
  static constexpr const char* kDisconnected = "Koneksi terputus";

  // Reads the pairing and the initial view state; sends nothing yet.
  // `close` ends and hides the panel; it may run inside any call below.
  ConnectReview(Opening opening, std::shared_ptr<Port> port, std::function<void()> close);
  ConnectReview(const ConnectReview&) = delete;
  ConnectReview& operator=(const ConnectReview&) = delete;

  // Sends what the direction sends once the panel shows, and starts watching.
  void start();

  Content content() const;
  StreamingRequestFields fields() const;
  const Opening& opening() const { return opening_; }
  int inputs() const { return inputs_; }
  int availableInputs() const { return availableInputs_; }
  bool waiting() const { return waiting_; }
  const std::string& failure() const { return failure_; }

  void setInputs(int inputs);
  // The view's primary button: accepts an intent; nothing otherwise.
  void accept();
  // The decision of a dismissal, once for the review whichever way it comes.
  void decline();
  // The view's dismiss button: the decline, then close.
  void cancel();
  // Runs after every change of what the view shows; none: nobody listens.
  void onChange(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  std::string key() const;
  void changed() const;
  void workspaceChanged();
  void coordinatorChanged();

  const Opening opening_;
  const std::shared_ptr<Port> port_;
  const std::function<void()> close_;
  std::optional<Json> pairing_;
  int availableInputs_ = 0;
  int inputs_ = 0;
  bool waiting_ = false;
  std::string failure_;
  bool declined_ = false;
  std::function<void()> changed_;
  Subscription workspace_;
  Subscription coordinator_;
};

// The review's port over the application's coordinator, held weakly: once
// it is gone, reads are empty and requests do nothing.
std::shared_ptr<ConnectReview::Port> sessionsPort(const std::shared_ptr<InternetSessions>& sessions);

}  // namespace zyl::player
