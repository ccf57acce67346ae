#pragma once
// Sessions over the library double in a bundle of their own: the double's
// test entries (scripted answers, recorded calls, the callback record), the
// configurations and transcripts the protocol services accept, and a
// recorder of what a session delivers. Test-thread code; the recorder may
// be fed from any thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "smart-client/library/smart_module.hpp"
#include "smart-client/library/tests/library_bundle.hpp"
#include "smart-client/session/smart_session.hpp"

namespace zyl::smart::test {

using platform::Json;

// A local session's configuration: `role` "host" or "player".
Json localConfig(const std::string& role = "host", std::int64_t remainingMs = 120'000);
// The transcript both sides of localConfig() bind.
Json transcriptFor(const Json& config);
const std::vector<std::string>& testScopes();

// What a session delivered, in order. Sessions still open when the
// recorder ends deliver to nobody.
class Recorder {
 public:
  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  ZYLSmartSession::EventHandler eventHandler() const;
  ZYLSmartSession::StreamHandler streamHandler() const;

  void event(const Json& event);
  void stream(const std::string& kind, const std::string& id, std::shared_ptr<ZYLSmartByteStream> stream);

  std::vector<Json> events() const;
  // The values of "event" (with ":" and the reason for "closed").
  std::vector<std::string> names() const;
  std::vector<std::shared_ptr<ZYLSmartByteStream>> streams() const;
  // Waits (real time, up to 10 s) until `done` holds of the names.
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& done) const;
  bool waitForName(const std::string& name) const;

  // Runs inside event() after recording, on the session's queue.
  std::function<void(const Json&)> hook;

 private:
  struct Sink {
    std::mutex lock;
    Recorder* target = nullptr;
  };
  std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Json> events_;
  std::vector<std::shared_ptr<ZYLSmartByteStream>> streams_;
};

// Loads the double, and closes what the test left open at its end.
class SessionHarness {
 public:
  SessionHarness();
  ~SessionHarness();

  struct Options {
    Json config = localConfig();
    std::vector<std::string> scopes = testScopes();
    ZYLSmartOutputs outputs{};
    std::function<bool()> permission = [] { return true; };
    ZYLSmartSession::MakeEncoder makeEncoder{};
  };
  // A session delivering to `recorder`.
  std::shared_ptr<ZYLSmartSession> make(Recorder& recorder, Options options);
  std::shared_ptr<ZYLSmartSession> make(Recorder& recorder) { return make(recorder, Options{}); }

  void* lastPeer() const;
  std::uint32_t livePeers() const;
  void script(const char* function, std::int32_t result) const;
  // Lets go of the images the library kept while "video_hold" was scripted 1.
  void releaseHeldVideo() const;
  // Forgets the scripted answers and the recorded calls (long runs).
  void forget() const;
  std::vector<std::string> calls(void* peer) const;
  zyl_webrtc_callbacks callbacks(void* peer) const;
  // The encoder and decoder records the peer was created with.
  std::pair<zyl_webrtc_video_backend, zyl_webrtc_decoder_backend> backends(void* peer) const;
  void emit(void* peer, const std::string& json) const;

 private:
  template <typename Function>
  Function entry(const char* name) const;

  LibraryBundle bundle_;
  std::unique_ptr<ZYLSmartModule> module_;
  // Closed at the end of the test, so that no peer outlives it.
  std::vector<std::weak_ptr<ZYLSmartSession>> sessions_;
};

// Bound and established: bind() went through and "media_ready" was delivered.
void establish(ZYLSmartSession& session, Recorder& recorder);

// A session that is ready, bound and established, closed at the end.
struct EstablishedSession {
  explicit EstablishedSession(SessionHarness::Options options = {});
  ~EstablishedSession();
  EstablishedSession(const EstablishedSession&) = delete;
  EstablishedSession& operator=(const EstablishedSession&) = delete;

  SessionHarness harness;
  Recorder recorder;
  std::shared_ptr<ZYLSmartSession> session;
  void* peer = nullptr;
};

// The calls made with `peer` that begin with `prefix`.
std::vector<std::string> callsStartingWith(const SessionHarness& harness, void* peer, const std::string& prefix);
// The same, once there are at least `count` of them (real time, up to 10 s).
std::vector<std::string> waitForCalls(const SessionHarness& harness, void* peer, const std::string& prefix,
                                      std::size_t count);

}  // namespace zyl::smart::test
