/*
 * Runs sessions against a scripted double of the WebRTC library and records what they deliver. The
 * harness loads the double from its own bundle and looks up its extra test functions by name;
 * tests use them to emit events, script answers and read back the recorded calls. Events and
 * streams reach a Recorder through a shared sink, which can outlive the recorder and then drops
 * what still arrives. The waits run in real time for about ten seconds at most.
 */
#include "smart-client/session/tests/session_harness.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "smart-bridge/rtc/tests/support/local_configuration.hpp"
#include "smart-client/bridge/smart_json.hpp"

namespace zyl::smart::test {

Json localConfig(const std::string& role, std::int64_t remainingMs) {
  const Json media{{"width", 1920},       {"height", 1080},        {"fps", 60},         {"fps_mode", "normal"},
                   {"bitrate_mbps", 20},  {"codec", "h264"},       {"codec_profile", "high"},
                   {"bit_depth", 8},      {"chroma", "420"},       {"audio_codec", "opus"},
                   {"audio_channels", 2}, {"audio_sample_rate", 48000}};
  Json config = zyl::test::localConfiguration(role.c_str());
  config.update({{"remaining_ms", remainingMs},
                 {"transport_epoch", 1},
                 {"local_addresses", {"127.0.0.1"}},
                 {"peer_addresses", {"127.0.0.1"}},
                 {"media", media}});
  return config;
}

const std::vector<std::string>& testScopes() {
  static const std::vector<std::string> scopes{"screen", "audio"};
  return scopes;
}

// The scopes are those of testScopes() whatever a session was made with, so establish() suits
// sessions that keep the default scopes. The epoch of 1 is also written in localConfig(); change
// both together.
Json transcriptFor(const Json& config) {
  const Json identity{{"version", 12},
                      {"stack", "libwebrtc"},
                      {"transport_epoch", 1},
                      {"host_dtls_sha256", std::string(64, 'c')},
                      {"player_dtls_sha256", std::string(64, 'd')}};
  return ZYLSmartJSON::checked(
      Json{{"op", "local_binding"}, {"config", config}, {"rtc", identity}, {"scopes", testScopes()}});
}

Recorder::Recorder() { sink_->target = this; }

// Taking the sink's lock waits for a delivery still running on another thread; after that the
// handlers find no target. The sink itself lives on in the handlers' copies.
Recorder::~Recorder() {
  const std::lock_guard hold(sink_->lock);
  sink_->target = nullptr;
}

// The sink's lock is held through the whole delivery, the hook included, so the recorder cannot
// end in the middle of one. A hook must therefore not cause a delivery to the same recorder on its
// own thread, which would lock the mutex twice.
ZYLSmartSession::EventHandler Recorder::eventHandler() const {
  return [sink = sink_](const Json& event) {
    const std::lock_guard hold(sink->lock);
    if (sink->target != nullptr) sink->target->event(event);
  };
}

ZYLSmartSession::StreamHandler Recorder::streamHandler() const {
  return [sink = sink_](const std::string& kind, const std::string& id, std::shared_ptr<ZYLSmartByteStream> stream) {
    const std::lock_guard hold(sink->lock);
    if (sink->target != nullptr) sink->target->stream(kind, id, std::move(stream));
  };
}

void Recorder::event(const Json& event) {
  {
    const std::lock_guard hold(lock_);
    events_.push_back(event);
  }
  changed_.notify_all();
  // Called after lock_ is let go, so a hook may read names() or events(), the new event included.
  if (hook) hook(event);
}

void Recorder::stream(const std::string&, const std::string&, std::shared_ptr<ZYLSmartByteStream> stream) {
  {
    const std::lock_guard hold(lock_);
    streams_.push_back(std::move(stream));
  }
  changed_.notify_all();
}

std::vector<Json> Recorder::events() const {
  const std::lock_guard hold(lock_);
  return events_;
}

namespace {

std::vector<std::string> namesOf(const std::vector<Json>& events) {
  std::vector<std::string> names;
  for (const auto& event : events) {
    std::string name = event.value("event", std::string("?"));
    // A close with the reason rtc_closed reads "closed:rtc_closed"; other events keep their bare
    // name even if they carry a reason, and one without a name reads "?".
    if (name == "closed" && event.contains("reason")) name += ":" + event.at("reason").get<std::string>();
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

std::vector<std::string> Recorder::names() const { return namesOf(events()); }

std::vector<std::shared_ptr<ZYLSmartByteStream>> Recorder::streams() const {
  const std::lock_guard hold(lock_);
  return streams_;
}

bool Recorder::waitFor(const std::function<bool(const std::vector<std::string>&)>& done) const {
  std::unique_lock hold(lock_);
  // `done` runs with lock_ held, so it must not call the recorder's own readers; the names come
  // from namesOf(events_) and not names() for the same reason. It is tested before the first wait
  // too, so an event recorded earlier counts.
  return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return done(namesOf(events_)); });
}

bool Recorder::waitForName(const std::string& name) const {
  return waitFor([&](const auto& names) { return std::find(names.begin(), names.end(), name) != names.end(); });
}

SessionHarness::SessionHarness() {
  bundle_.installGoodPair();
  module_ = std::make_unique<ZYLSmartModule>();
  forget();
}

// Closes each session still alive, then polls up to 10,000 times, 1 ms apart, until the double
// counts no peers. This has to happen here, while module_ is still there to answer livePeers().
SessionHarness::~SessionHarness() {
  for (const auto& weak : sessions_)
    if (const auto session = weak.lock()) session->close();
  for (int i = 0; i < 10'000 && livePeers() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  forget();
}

// `Function` must match the double's function exactly: dlsym gives only an address, so a wrong
// type goes unnoticed. A name that is not found throws, with that name as the message.
template <typename Function>
Function SessionHarness::entry(const char* name) const {
  auto* found = ::dlsym(module_->api()->library, name);
  if (found == nullptr) throw std::logic_error(name);
  return reinterpret_cast<Function>(found);
}

std::shared_ptr<ZYLSmartSession> SessionHarness::make(Recorder& recorder, Options options) {
  auto session = ZYLSmartSession::create(std::move(options.config), std::move(options.scopes), ZYLSmartFence::make(),
                                         std::move(options.outputs), std::move(options.permission), std::move(options.makeEncoder),
                                         recorder.eventHandler(), recorder.streamHandler());
  sessions_.push_back(session);
  return session;
}

void* SessionHarness::lastPeer() const { return entry<void* (*)()>("fake_zyl_webrtc_last_peer")(); }

std::uint32_t SessionHarness::livePeers() const { return entry<std::uint32_t (*)()>("fake_zyl_webrtc_live_peers")(); }

void SessionHarness::script(const char* function, std::int32_t result) const {
  entry<void (*)(const char*, std::int32_t)>("fake_zyl_webrtc_script")(function, result);
}

void SessionHarness::releaseHeldVideo() const { entry<void (*)()>("fake_zyl_webrtc_release_held_video")(); }

void SessionHarness::forget() const { entry<void (*)()>("fake_zyl_webrtc_reset")(); }

std::vector<std::string> SessionHarness::calls(void* peer) const {
  // The first call passes no buffer and gets the length, the second fills the text. Of "a\nb\n"
  // the loop takes "a" from 0 to 1, then "b" from 2 to 3, and stops at 4, the size.
  const auto read = entry<std::uint32_t (*)(void*, char*, std::uint32_t)>("fake_zyl_webrtc_calls");
  std::string text(read(peer, nullptr, 0), '\0');
  read(peer, text.data(), static_cast<std::uint32_t>(text.size()));
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

zyl_webrtc_callbacks SessionHarness::callbacks(void* peer) const {
  zyl_webrtc_callbacks record{};
  if (entry<std::int32_t (*)(void*, zyl_webrtc_callbacks*)>("fake_zyl_webrtc_callbacks_of")(peer, &record) != 1)
    throw std::logic_error("no such peer");
  return record;
}

std::pair<zyl_webrtc_video_backend, zyl_webrtc_decoder_backend> SessionHarness::backends(void* peer) const {
  std::pair<zyl_webrtc_video_backend, zyl_webrtc_decoder_backend> records{};
  const auto read = entry<std::int32_t (*)(void*, zyl_webrtc_video_backend*, zyl_webrtc_decoder_backend*)>(
      "fake_zyl_webrtc_backends_of");
  if (read(peer, &records.first, &records.second) != 1) throw std::logic_error("no such peer");
  return records;
}

void SessionHarness::emit(void* peer, const std::string& json) const {
  entry<void (*)(void*, const char*)>("fake_zyl_webrtc_emit")(peer, json.c_str());
}

void establish(ZYLSmartSession& session, Recorder& recorder) {
  session.bind(transcriptFor(session.config()));
  if (!recorder.waitForName("media_ready")) throw std::runtime_error("never established");
}

// The peer is read right after make(), while this session's is the newest. If establish() throws,
// the destructor below does not run, but the members still end, and the harness closes the session
// if it is alive.
EstablishedSession::EstablishedSession(SessionHarness::Options options) {
  session = harness.make(recorder, std::move(options));
  peer = harness.lastPeer();
  harness.emit(peer, R"({"event":"ready"})");
  establish(*session, recorder);
}

EstablishedSession::~EstablishedSession() {
  session->close();
  recorder.waitForName("closed:rtc_closed");
}

std::vector<std::string> callsStartingWith(const SessionHarness& harness, void* peer, const std::string& prefix) {
  std::vector<std::string> found;
  for (auto& call : harness.calls(peer))
    if (call.rfind(prefix, 0) == 0) found.push_back(std::move(call));
  return found;
}

std::vector<std::string> waitForCalls(const SessionHarness& harness, void* peer, const std::string& prefix,
                                      std::size_t count) {
  // When the time is up the last look is returned even with fewer than `count` calls, so callers
  // must check the size.
  for (int i = 0; i < 10'000; ++i) {
    auto found = callsStartingWith(harness, peer, prefix);
    if (found.size() >= count) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return callsStartingWith(harness, peer, prefix);
}

}  // namespace zyl::smart::test
