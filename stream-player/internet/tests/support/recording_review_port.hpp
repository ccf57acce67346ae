#pragma once
// A review port that records what the review asks and answers what the
// test sets; its announcements reach the review through the main queue, as
// the workspace's and the coordinator's do.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_queue.hpp"
#include "stream-player/internet/connect_review.hpp"

namespace zyl::player::test {

class RecordingPort final : public ConnectReview::Port {
 public:
  using Json = platform::Json;
  using Subscription = ConnectReview::Subscription;

  bool busyNow = false;
  std::string detailNow;
  std::optional<std::string> incoming;
  std::string outgoing;
  Json hostSnapshot = Json::object();
  Json playerSnapshot = Json::object();
  int desktopInputs = 7;
  std::optional<bool> contextState;
  std::optional<std::string> resultText;
  std::vector<std::string> calls;
  std::optional<Json> expectedPair;
  int inputs = -1;
  Json source;
  std::vector<bool> decisions;
  std::vector<std::string> dropped;
  std::vector<std::string> cancelled;

  bool busy() const override { return busyNow; }
  std::string detail() const override { return detailNow; }
  void setDetail(std::string value) override { detailNow = std::move(value); }
  std::optional<std::string> incomingIntentID() const override { return incoming; }
  std::string outgoingState() const override { return outgoing; }
  Json snapshot(bool host) const override { return host ? hostSnapshot : playerSnapshot; }
  int availableDesktopInputs() const override { return desktopInputs; }
  std::string text(const std::string& key) const override { return "text:" + key; }
  std::string localizedCopy(const std::string& text) const override { return "copy:" + text; }
  void beginHostIntent(const InternetDevice& peer, const Json& given, int mask) override {
    calls.push_back("beginHostIntent " + peer.id);
    source = given;
    inputs = mask;
  }
  void cancelHostIntent() override { calls.push_back("cancelHostIntent"); }
  void connect(const std::string& id, PlayerStreamingPreferences, int mask, std::optional<Json> expected) override {
    calls.push_back("connect " + id);
    inputs = mask;
    expectedPair = std::move(expected);
  }
  void decideIntent(const Json& intent, const InternetDevice&, bool accept, PlayerStreamingPreferences) override {
    calls.push_back("decideIntent " + intent.value("id", ""));
    decisions.push_back(accept);
  }
  void dropRequest(const std::string& id) override {
    calls.push_back("dropRequest");
    dropped.push_back(id);
  }
  void cancelDesktop(const std::string& key) override {
    calls.push_back("cancelDesktop");
    cancelled.push_back(key);
  }
  std::optional<bool> context(const std::string&) const override { return contextState; }
  std::optional<std::string> result(const std::string&) const override { return resultText; }
  Subscription observeWorkspace(std::function<void()> observer) override { return observing(workspace, observer); }
  Subscription observeCoordinator(std::function<void()> observer) override {
    return observing(coordinator, observer);
  }

  // Announcements, as the workspace's and the coordinator's move.
  void workspaceChanges() { bump(workspace); }
  void coordinatorChanges() { bump(coordinator); }

 private:
  using Changes = platform::Published<std::uint64_t>;
  static Subscription observing(Changes& changes, std::function<void()> observer) {
    return changes.observe([](std::function<void()> task) { platform::MainQueue::async(std::move(task)); },
                           [observer = std::move(observer)](const auto&) { observer(); });
  }
  static void bump(Changes& changes) { changes.publish(std::make_shared<const std::uint64_t>(*changes.current() + 1)); }
  Changes workspace{std::make_shared<const std::uint64_t>(0)};
  Changes coordinator{std::make_shared<const std::uint64_t>(0)};
};

}  // namespace zyl::player::test
