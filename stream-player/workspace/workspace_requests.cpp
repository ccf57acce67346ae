// Requests to a computer: its peer connection (made once, kept), the
// first-stream question a first local stream asks the user, the desktop
// session request of an accepted host, and abandoning a request (its peer
// connection goes, and its pending desktop request unless its session
// window shows a session).
#include <algorithm>

#include "platform/gamepad/sdl_gamepad_system.hpp"
#include "platform/text.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/gamepad/desktop_gamepads.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

namespace {

constexpr int kAllInputs = 7;  // mouse, keyboard, game controller
// The game controller's bit within the mask of 7 above.
constexpr int kGamepadInput = 4;
// The draft's request view is a fixed 640 × 592: a shorter window would
// cut its buttons off.
constexpr WindowSize kFirstLocalSize{640, 592};

smart::DesktopMediaProfile initialMedia() { return smart::DesktopMediaProfile(1920, 1080, 60, 20, "normal", "auto"); }

// For a workspace that is gone: the connection's callback must return a task in either case, and
// this one ends at once without a mask.
PlayerWorkspace::Task<std::optional<int>> none() { co_return std::nullopt; }

// Ends the question of `id` with none when the task that asks it ends
// without an answer (cancelled, or its frame dropped), so that neither the
// entry nor the window outlives the task.
class UnansweredQuestion {
 public:
  UnansweredQuestion(std::weak_ptr<PlayerWorkspace> workspace, std::string id,
                     platform::OneShot<std::optional<int>> answer)
      : workspace_(std::move(workspace)), id_(std::move(id)), answer_(std::move(answer)) {}
  ~UnansweredQuestion() {
    // Once answered, the entry is gone and a new question may stand under the same id; going on
    // would end that one.
    if (answer_.given()) return;
    // Unanswered, the entry under the id is this one: every other path
    // that removes an entry answers it.
    if (const auto workspace = workspace_.lock()) workspace->finishFirstLocal(id_, std::nullopt);
    // With the workspace gone nothing else gives the answer, so it is given here.
    answer_.give(std::nullopt);
  }
  // A copy would bring a second destructor for the same question.
  UnansweredQuestion(const UnansweredQuestion&) = delete;
  UnansweredQuestion& operator=(const UnansweredQuestion&) = delete;

 private:
  std::weak_ptr<PlayerWorkspace> workspace_;
  std::string id_;
  platform::OneShot<std::optional<int>> answer_;
};

}  // namespace

// Ignores the call while quitting or for a computer no longer listed, and clears the last result
// so that an old message does not stand beside the new attempt.
void PlayerWorkspace::showRequest(const std::string& id) {
  if (*quitting_.current()) return;
  const auto& list = *computers_.current();
  if (std::none_of(list.begin(), list.end(), [&](const PlayerComputer& known) { return known.id == id; })) return;
  set(selected_, id);
  setResult(id, std::nullopt);
  request(id);
}

// Hands the connection two callbacks: one asks the user the first-stream question, the other turns
// an accepted host into a desktop session request. Both hold the workspace weakly, because the
// workspace keeps the connection in `peers`.
void PlayerWorkspace::request(const std::string& id) {
  if (isReview) {
    openSession(id);  // opens its session state with input granted
    return;
  }
  const auto connection = peerConnection(id);
  // Copied now, so the question and the session request use the same preferences even if others
  // are saved while connecting.
  const PlayerStreamingPreferences streaming = preferences_.current()->streaming;
  const std::weak_ptr<PlayerWorkspace> weak = weak_from_this();
  connection->connect(
      [weak, id, profile = streaming.summary()](const std::string& key) {
        const auto self = weak.lock();
        return self ? self->reviewFirstLocal(id, key, profile) : none();
      },
      [weak, streaming](const DesktopTarget& target) {
        const auto self = weak.lock();
        // A quit may have begun since the request was made, so the fence is checked again before a
        // session starts.
        if (!self || *self->quitting_.current()) return;
        self->desktop->request(target, initialMedia(), streaming, std::nullopt);
      });
}

// Null in review mode. Otherwise the connection is made on first use and returned again until
// dropPeer removes it, so repeated requests share one.
std::shared_ptr<PlayerPeerConnection> PlayerWorkspace::peerConnection(const std::string& id) {
  if (isReview) return nullptr;
  if (const auto kept = peers.find(id); kept != peers.end()) return kept->second;
  const std::weak_ptr<PlayerWorkspace> weak = weak_from_this();
  auto made = PlayerPeerConnection::create(
      computer(id), defaults, std::string(PlayerPeerConnection::kPlayerNamespace), std::nullopt,
      [weak, id](const std::string& text) {
        if (const auto self = weak.lock()) self->setResult(id, text);
      },
      [weak, id](const std::string& deviceID) {
        if (const auto self = weak.lock()) self->pairedWith(id, deviceID);
      });
  peers[id] = made;
  return made;
}

void PlayerWorkspace::pairedWith(const std::string& id, const std::string& deviceID) {
  auto list = *computers_.current();
  // Searches a copy of the list, which is then published whole; the stored list is written after
  // that, from the updated state.
  const auto entry =
      std::find_if(list.begin(), list.end(), [&](const PlayerComputer& known) { return known.id == id; });
  if (entry == list.end()) return;  // removed meanwhile
  entry->verifiedDeviceID = deviceID;
  set(computers_, std::move(list));
  persistComputers();
}

// Finds the computer by address and adds it when unknown, with the address doubling as its name.
std::shared_ptr<PlayerPeerConnection> PlayerWorkspace::localPairPeer(const std::string& address) {
  const auto& list = *computers_.current();
  const auto known =
      std::find_if(list.begin(), list.end(), [&](const PlayerComputer& entry) { return entry.address == address; });
  std::string id;
  if (known != list.end()) {
    id = known->id;
  } else {
    addComputer(address, address, std::nullopt);
    // Relies on addComputer leaving the new computer selected.
    id = *selected_.current();
  }
  return peerConnection(id);
}

PlayerWorkspace::FirstStreamInputs PlayerWorkspace::firstStreamInputs(const std::string& platform,
                                                                       bool gamepadConnected) {
  const int available = platform::toLower(platform) == "android" ? 0 : kAllInputs;
  // Without a game controller its bit is offered but not preselected: available 7, preselected 7 &
  // ~4 = 3. For Android both are 0.
  return {available, gamepadConnected ? available : available & ~kGamepadInput};
}

PlayerWorkspace::Task<std::optional<int>> PlayerWorkspace::reviewFirstLocal(const std::string& id,
                                                                             const std::string& key,
                                                                             const std::string& profile) {
  // The task gets a weak pointer and its own copies of the strings, since a coroutine on this
  // object would keep neither `this` nor the referenced arguments alive.
  return firstLocalTask(weak_from_this(), id, key, profile);
}

// Registers the question, opens its window and waits for the mask. No value means it was refused,
// cancelled or closed unanswered.
PlayerWorkspace::Task<std::optional<int>> PlayerWorkspace::firstLocalTask(std::weak_ptr<PlayerWorkspace> weak,
                                                                          std::string id, std::string key,
                                                                          std::string profile) {
  platform::OneShot<std::optional<int>> answer;
  {
    // The strong pointer ends with this block, before the wait, so an open question does not keep
    // the workspace alive.
    const auto self = weak.lock();
    if (!self || co_await platform::task::stopRequested() || *self->quitting_.current()) co_return std::nullopt;
    // One question per computer: the one pending stays with its window.
    if (self->localDrafts.contains(id)) co_return std::nullopt;
    // Registered before the window opens, so that an answer from the window finds its entry. The
    // map, the guard below and this task share one answer.
    self->localDrafts.emplace(id, answer);
    self->openFirstLocal(id, key, profile);
  }
  // Made only after the early returns: a refused second question must not end the one already
  // pending.
  const UnansweredQuestion unanswered(weak, id, answer);
  co_return co_await answer;
}

void PlayerWorkspace::openFirstLocal(const std::string& id, const std::string& key, const std::string& profile) {
  // The gamepad system is created on first need, unless one was already supplied.
  if (!gamepads) gamepads = platform::gamepad::sdlGamepadSystem();
  const PlayerComputer host = computer(id);
  const FirstStreamInputs inputs = firstStreamInputs(host.platform, DesktopGamepads::connected(*gamepads));
  const std::weak_ptr<PlayerWorkspace> weak = weak_from_this();
  LocalFirstQuestion question{host.name, profile, key, inputs.available, inputs.preselected,
                              [weak, id](std::optional<int> mask) {
                                if (const auto self = weak.lock()) self->finishFirstLocal(id, mask);
                              }};
  open(std::string(kLocalFirstKeyPrefix) + id, host::ZYLHostRoleText::localizedCopy("Streaming request"),
       kFirstLocalSize, kFirstLocalSize, {WindowContent::Kind::localFirst, id, {}, std::move(question)});
}

// The window's answer and an abandoned task both end here. The first call takes the entry, later
// ones return at the lookup.
void PlayerWorkspace::finishFirstLocal(const std::string& id, std::optional<int> mask) {
  const auto pending = localDrafts.find(id);
  if (pending == localDrafts.end()) return;
  const std::string key = std::string(kLocalFirstKeyPrefix) + id;  // `id` may be the entry's own
  auto answer = std::move(pending->second);
  // Erased before the window closes and the answer is given, because either step may lead back
  // here or to a new question under this id.
  localDrafts.erase(pending);
  if (windows->isOpen(key)) windows->closeWindow(key);
  answer.give(mask);
}

// An existing session is opened again whether or not its computer is online; without one, only an
// online computer gets a request.
void PlayerWorkspace::openSelectedSession() {
  const std::string id = *selected_.current();
  if (sessionOpen(id)) {
    openSession(id);
  } else if (computer(id).online) {
    showRequest(id);
  }
}

void PlayerWorkspace::cancelRequest(const std::string& id) {
  setResult(id, std::nullopt);
  requestWindowClosed(id);
}

// Takes the connection out of the map before cancelling it, so a request made meanwhile creates a
// new one. The local shared_ptr keeps it alive for the cancel.
void PlayerWorkspace::dropPeer(const std::string& id) {
  const auto peer = peers.find(id);
  if (peer == peers.end()) return;
  const auto connection = peer->second;
  peers.erase(peer);
  connection->cancel();
}

void PlayerWorkspace::requestWindowClosed(const std::string& id) {
  dropPeer(id);
  // An open session survives the closing of its request; only a request still pending is cancelled
  // at the desktop.
  if (isReview || sessionOpen(id)) return;
  desktop->cancel(id);
}

}  // namespace zyl::player
