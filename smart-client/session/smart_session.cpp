#include "smart-client/session/smart_session.hpp"

#include <thread>
#include <utility>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/library/smart_session_probes.hpp"
#include "smart-client/session/impl/library_thread.hpp"

namespace zyl::smart {

namespace {

constexpr std::int64_t kLargestEvent = 1'048'576;
constexpr std::int64_t kLargestChunk = 65'536;
constexpr std::size_t kLargestVerifiedBinding = 131'072;
constexpr std::size_t kLargestSdp = 131'072;
constexpr std::int64_t kLargestEpoch = 2'147'483'647;

[[noreturn]] void fail(const char* code) { throw ZYLSmartError(code, false, 0); }

bool isText(const platform::Json& object, const char* name) {
  return object.contains(name) && object.at(name).is_string();
}

// An integer member (never a floating-point one) within the bounds; the
// bounds are never negative and large unsigned values never wrap.
bool isIntegerWithin(const platform::Json& object, const char* name, std::uint64_t lowest, std::uint64_t highest) {
  if (!object.contains(name)) return false;
  const auto& value = object.at(name);
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    return number >= lowest && number <= highest;
  }
  if (!value.is_number_integer()) return false;
  const auto number = value.get<std::int64_t>();
  return number >= 0 && static_cast<std::uint64_t>(number) >= lowest && static_cast<std::uint64_t>(number) <= highest;
}

}  // namespace

// The record's entries: each ignores a null owner or null data and answers
// 0 where it answers at all. The owner is the session, held by its keeper.
struct SessionCallbacks {
  static ZYLSmartSession* of(void* owner) { return static_cast<ZYLSmartSession*>(owner); }

  static std::int32_t permitted(void* owner) {
    if (owner == nullptr) return 0;
    const impl::LibraryThread mark;
    return of(owner)->permitted() ? 1 : 0;
  }
  static std::int32_t verifyBinding(void* owner, const char* json, std::uint32_t length) {
    if (owner == nullptr || json == nullptr) return 0;
    const impl::LibraryThread mark;
    return of(owner)->verifyBinding(std::string_view(json, length)) ? 1 : 0;
  }
  static void event(void* owner, const char* json, std::uint32_t length) {
    if (owner == nullptr || json == nullptr || length < 1 || length > kLargestEvent) return;
    const impl::LibraryThread mark;
    of(owner)->enqueue(ZYLSmartSession::EventMessage{std::string(json, length)}, length);
  }
  static void stream(void* owner, const char* id, const void* bytes, std::uint32_t length) {
    if (owner == nullptr || id == nullptr || bytes == nullptr || length < 1 || length > kLargestChunk) return;
    const impl::LibraryThread mark;
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    of(owner)->enqueue(ZYLSmartSession::ChunkMessage{std::string(id), platform::Bytes(first, first + length)}, length);
  }
  static void inputPacket(void* owner, const void* bytes, std::uint32_t length) {
    if (owner == nullptr || bytes == nullptr) return;
    const impl::LibraryThread mark;
    of(owner)->receivedInput(platform::ByteView(static_cast<const std::uint8_t*>(bytes), length));
  }
  static void audioOutput(void* owner, const std::int16_t* samples, std::uint32_t frames, std::int64_t) {
    if (owner == nullptr || samples == nullptr) return;
    const impl::LibraryThread mark;
    of(owner)->receivedAudio(samples, frames);
  }
  static void videoOutput(void* owner, const zyl_webrtc_frame* frame) {
    if (owner == nullptr || frame == nullptr) return;
    const impl::LibraryThread mark;
    of(owner)->receivedVideo(*frame);
  }
  static std::uint16_t playoutDelay(void* owner) {
    if (owner == nullptr) return 0;
    const impl::LibraryThread mark;
    return of(owner)->outputs_.delay();
  }
};

std::shared_ptr<ZYLSmartSession> ZYLSmartSession::create(Json config, std::vector<std::string> approvedScopes,
                                                         std::shared_ptr<ZYLSmartFence> fence, ZYLSmartOutputs outputs,
                                                         std::function<bool()> nativePermission,
                                                         MakeEncoder makeEncoder, EventHandler event,
                                                         StreamHandler stream) {
  auto session = std::make_shared<ZYLSmartSession>(Passkey{}, std::move(config), std::move(approvedScopes),
                                                   std::move(fence), std::move(outputs), std::move(nativePermission),
                                                   std::move(event), std::move(stream));
  session->start(makeEncoder);
  return session;
}

ZYLSmartSession::ZYLSmartSession(Passkey, Json config, std::vector<std::string> approvedScopes,
                                 std::shared_ptr<ZYLSmartFence> fence, ZYLSmartOutputs outputs,
                                 std::function<bool()> nativePermission, EventHandler event, StreamHandler stream)
    : fence_(std::move(fence)),
      config_(std::move(config)),
      approvedScopes_(std::move(approvedScopes)),
      nativePermission_(std::move(nativePermission)),
      outputs_(std::move(outputs)),
      onEvent_(std::move(event)),
      onStream_(std::move(stream)),
      queue_(std::make_unique<platform::SerialQueue>("zyl.smart.rtc-owner")) {}

void ZYLSmartSession::start(const MakeEncoder& makeEncoder) {
  Json scopes{{"op", "scopes"}, {"scopes", approvedScopes_}};
  if (config_.is_object() && config_.contains("windows_sign_in")) scopes["windows_sign_in"] = config_["windows_sign_in"];
  ZYLSmartJSON::checked(scopes);

  if (!config_.is_object() || !isIntegerWithin(config_, "remaining_ms", 1, kLongestSetupMilliseconds))
    fail("rtc_setup_deadline");
  setupDeadline_ = platform::monotonicNow() + std::chrono::milliseconds(config_.at("remaining_ms").get<std::int64_t>());

  module_ = std::make_shared<ZYLSmartModule>();

  if (isText(config_, "connection_kind") && config_.at("connection_kind") == "local")
    ZYLSmartJSON::checked(Json{{"op", "local_config"}, {"config", config_}});

  if (makeEncoder) encoder_ = makeEncoder(shared_from_this());
  decoder_ = std::make_unique<ZYLSmartVideoDecoder>(weak_from_this());

  // Over 2 MiB or not UTF-8 is "contract_limit"; the writer's own error passes on.
  const std::string text = ZYLSmartJSON::encoded(config_);

  const auto* api = module_->api();
  if (api->create == nullptr) fail("rtc_create");
  const zyl_webrtc_video_backend video = encoder_ ? encoder_->encoderHooks() : zyl_webrtc_video_backend{};
  void* handle = api->create(text.c_str(), static_cast<std::uint32_t>(text.size()), callbacks(), video,
                             decoder_->hooks());
  if (handle == nullptr) fail("rtc_create");

  gate_.open(handle);
  keeper_ = shared_from_this();
  // The first pump is due an interval from the clock as it reads now, so a
  // moved clock never finds two pumps due at once.
  timerRunning_ = true;
  scheduleTick(kPumpInterval);
}

zyl_webrtc_callbacks ZYLSmartSession::callbacks() {
  return zyl_webrtc_callbacks{this,
                              &SessionCallbacks::permitted,
                              &SessionCallbacks::verifyBinding,
                              &SessionCallbacks::event,
                              &SessionCallbacks::stream,
                              &SessionCallbacks::inputPacket,
                              &SessionCallbacks::audioOutput,
                              &SessionCallbacks::videoOutput,
                              &SessionCallbacks::playoutDelay};
}

ZYLSmartSession::~ZYLSmartSession() {
  // Only a session that never ran its close work still has a peer. Its
  // destruction blocks until the library's threads stop, which cannot
  // happen on one of them: that wait goes to a thread of its own.
  void* handle = gate_.take();
  if (handle == nullptr) return;
  auto destroy = [module = module_, handle] {
    if (module->api()->cancel != nullptr) module->api()->cancel(handle);
    if (module->api()->destroy != nullptr) module->api()->destroy(handle);
  };
  if (impl::LibraryThread::current())
    std::thread(std::move(destroy)).detach();
  else
    destroy();
}

void ZYLSmartSession::enqueue(Message message, std::int64_t size) {
  const std::lock_guard hold(lock_);
  if (closed_ || overflowed_) return;
  if (events_.size() >= kMostWaitingMessages || queuedBytes_ + size > kMostWaitingBytes) {
    overflowed_ = true;
    return;
  }
  events_.push_back(std::move(message));
  queuedBytes_ += size;
}

void ZYLSmartSession::scheduleTick(platform::Nanoseconds delay) {
  queue_->after(delay, [weak = weak_from_this()] {
    if (auto session = weak.lock(); session && session->timerRunning_) session->drain();
  });
}

void ZYLSmartSession::drain() {
  scheduleTick(kPumpInterval);
  std::deque<Message> taken;
  bool overflowed;
  {
    const std::lock_guard hold(lock_);
    overflowed = overflowed_;
    if (!overflowed) {
      taken.swap(events_);
      queuedBytes_ = 0;
    }
  }
  if (overflowed) {
    close();
    return;
  }

  const auto now = platform::monotonicNow();
  if (fence_->current()) {
    bool going;
    {
      const std::lock_guard hold(lock_);
      going = establishedState_ && !closed_;
    }
    if (!going && now >= setupDeadline_) {
      close();
      return;
    }
  } else {
    bool due;
    {
      const std::lock_guard hold(lock_);
      if (!drainDeadline_) drainDeadline_ = now + kDrainAfterFence;
      due = now >= *drainDeadline_;
    }
    if (due) {
      close();
      return;
    }
  }

  for (auto& message : taken) {
    Handled handled;
    try {
      handled = handle(message);
    } catch (...) {
      close();
      deliver(Json{{"event", "closed"}, {"reason", "invalid_contract"}});
      return;
    }
    if (handled == Handled::stop) return;
  }
}

ZYLSmartSession::Handled ZYLSmartSession::handle(Message& message) {
  if (auto* event = std::get_if<EventMessage>(&message)) return handleEvent(event->json);
  auto& chunk = std::get<ChunkMessage>(message);
  std::shared_ptr<ZYLSmartByteStream> stream;
  {
    const std::lock_guard hold(lock_);
    if (const auto found = streams_.find(chunk.id); found != streams_.end()) stream = found->second;
  }
  if (stream == nullptr) fail("rtc_stream_limit");
  // A chunk that crossed our own close on the way is dropped; any other
  // refusal is the peer's fault.
  if (!stream->push(std::move(chunk.bytes)) && !stream->closedHere()) fail("rtc_stream_limit");
  return Handled::next;
}

ZYLSmartSession::Handled ZYLSmartSession::handleEvent(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > ZYLSmartJSON::documentLimit) fail("invalid_contract");
  const Json event = platform::parseJson(bytes);
  if (!event.is_object()) fail("invalid_contract");
  if (!isText(event, "event")) fail("rtc_event");
  const auto& name = event.at("event").get_ref<const std::string&>();

  if (name == "ready") {
    const std::lock_guard hold(lock_);
    readyState_ = true;
  } else if (name == "media_ready" || name == "recovered") {
    if (!permitted()) fail("rtc_permission");
    const std::lock_guard hold(lock_);
    establishedState_ = true;
    recoveringState_ = false;
  } else if (name == "recovering" || name == "reconnecting") {
    const std::lock_guard hold(lock_);
    recoveringState_ = true;
  } else if (name == "media_ended") {
    fence_->close();
    setDrainDeadline();
  } else if (name == "closed") {
    deliver(event);
    close();
    return Handled::stop;
  } else if (name == "stream_open") {
    if (!isText(event, "id") || !isText(event, "kind")) fail("rtc_stream");
    const auto& kind = event.at("kind").get_ref<const std::string&>();
    const bool incoming = event.contains("incoming") && event.at("incoming") == true;
    if (kind != "input" && incoming) {
      const auto& id = event.at("id").get_ref<const std::string&>();
      auto stream = makeStream(id, kind);
      if (onStream_) onStream_(kind, id, std::move(stream));
    }
  } else if (name == "stream_closed") {
    if (isText(event, "id")) {
      std::shared_ptr<ZYLSmartByteStream> stream;
      {
        const std::lock_guard hold(lock_);
        if (const auto found = streams_.find(event.at("id").get<std::string>()); found != streams_.end()) {
          stream = std::move(found->second);
          streams_.erase(found);
        }
      }
      if (stream) stream->remoteClosed();
    }
  }
  deliver(event);
  return Handled::next;
}

void ZYLSmartSession::deliver(const Json& event) {
  if (onEvent_) onEvent_(event);
}

void ZYLSmartSession::setDrainDeadline() {
  const auto deadline = platform::monotonicNow() + kDrainAfterFence;
  const std::lock_guard hold(lock_);
  if (!drainDeadline_) drainDeadline_ = deadline;
}

void ZYLSmartSession::offer(bool restart) {
  if (gate_.call(module_->api()->offer, restart ? 1 : 0) != 1) fail("rtc_offer");
}

void ZYLSmartSession::signal(const Json& message) {
  if (!fence_->current() || !message.is_object()) fail("rtc_signal");
  if (!isIntegerWithin(message, "negotiation_epoch", 1, kLargestEpoch)) fail("rtc_signal");
  const auto epoch = static_cast<std::int32_t>(message.at("negotiation_epoch").get<std::int64_t>());
  std::optional<std::int32_t> result;
  if (isText(message, "event") && message.at("event") == "candidate") {
    if (!isText(message, "mid") || !isText(message, "candidate") || !isIntegerWithin(message, "mline", 0, 16))
      fail("rtc_signal");
    result = gate_.call(module_->api()->candidate, message.at("mid").get_ref<const std::string&>().c_str(),
                        static_cast<std::int32_t>(message.at("mline").get<std::int64_t>()),
                        message.at("candidate").get_ref<const std::string&>().c_str(), epoch);
  } else {
    if (!isText(message, "type") || !isText(message, "sdp")) fail("rtc_signal");
    const auto& sdp = message.at("sdp").get_ref<const std::string&>();
    if (sdp.size() > kLargestSdp) fail("rtc_signal");
    result = gate_.call(module_->api()->description, message.at("type").get_ref<const std::string&>().c_str(),
                        sdp.c_str(), epoch);
  }
  if (result != 1) fail("rtc_signal");
}

void ZYLSmartSession::bind(const Json& transcript) {
  ZYLSmartJSON::checked(
      Json{{"op", "validate_binding"}, {"config", config_}, {"transcript", transcript}, {"scopes", approvedScopes_}});
  if (!fence_->current()) fail("rtc_permission");
  {
    const std::lock_guard hold(lock_);
    if (closed_ || transcript_) fail("rtc_permission");
    transcript_ = transcript;
    nativeBound_ = true;
  }
  const std::string text = ZYLSmartJSON::encoded(transcript);
  if (gate_.call(module_->api()->bind, text.c_str(), static_cast<std::uint32_t>(text.size())) != 1) {
    close();
    fail("rtc_bind");
  }
}

void ZYLSmartSession::fenceEffects() {
  fence_->close();
  setDrainDeadline();
}

void ZYLSmartSession::notifyConfirmedLocalStop() {
  if (!isText(config_, "connection_kind") || config_.at("connection_kind") != "local") return;
  if (!isText(config_, "role") || config_.at("role") != "host") return;
  if (fence_->current() || !isText(config_, "attempt_id")) return;
  gate_.call(module_->api()->close_stream, config_.at("attempt_id").get_ref<const std::string&>().c_str());
}

void ZYLSmartSession::close() {
  fence_->close();
  {
    const std::lock_guard hold(lock_);
    if (closed_) return;
    closed_ = true;
    nativeBound_ = false;
  }
  // The peer starts shutting down while calls may still be in progress.
  if (void* handle = gate_.retire(); handle != nullptr && module_->api()->cancel != nullptr)
    module_->api()->cancel(handle);
  queue_->async([self = weak_from_this().lock()] {
    if (self) self->closeWork();
  });
}

void ZYLSmartSession::closeWork() {
  timerRunning_ = false;
  if (void* handle = gate_.takeWhenIdle(); handle != nullptr && module_->api()->destroy != nullptr)
    module_->api()->destroy(handle);
  encoder_.reset();
  decoder_.reset();
  std::map<std::string, std::shared_ptr<ZYLSmartByteStream>> streams;
  {
    const std::lock_guard hold(lock_);
    streams.swap(streams_);
    events_.clear();
    queuedBytes_ = 0;
  }
  for (auto& [id, stream] : streams) stream->remoteClosed();
  deliver(Json{{"event", "closed"}, {"reason", "rtc_closed"}});
  keeper_.reset();
}

bool ZYLSmartSession::permitted() const {
  if (!fence_->current()) return false;
  if (nativePermission_ && !nativePermission_()) return false;
  const auto now = platform::monotonicNow();
  const std::lock_guard hold(lock_);
  return nativeBound_ && !closed_ && (establishedState_ || now < setupDeadline_);
}

bool ZYLSmartSession::established() const {
  const std::lock_guard hold(lock_);
  return establishedState_ && !closed_;
}

bool ZYLSmartSession::ready() const {
  const std::lock_guard hold(lock_);
  return readyState_ && !closed_;
}

bool ZYLSmartSession::recovering() const {
  const std::lock_guard hold(lock_);
  return recoveringState_ && !closed_;
}

bool ZYLSmartSession::hasProducedFrame() const {
  if (!permitted()) return false;
  const std::lock_guard hold(lock_);
  return firstFrameReported_;
}

bool ZYLSmartSession::hasReceivedFrame() const {
  if (!permitted()) return false;
  const std::lock_guard hold(lock_);
  return receivedFrame_;
}

bool ZYLSmartSession::verifyBinding(std::string_view json) const {
  if (json.size() > kLargestVerifiedBinding || !permitted()) return false;
  try {
    const Json offered = ZYLSmartJSON::object(json);
    const std::lock_guard hold(lock_);
    return transcript_ && *transcript_ == offered;
  } catch (...) {
    return false;
  }
}

std::int64_t ZYLSmartSession::nowMicroseconds() const {
  const auto* api = module_->api();
  return api->now_us != nullptr ? api->now_us() : 0;
}

bool ZYLSmartSession::available() { return session_probes::available(); }
std::uint16_t ZYLSmartSession::codecMask() { return session_probes::codecMask(); }
std::uint16_t ZYLSmartSession::verifiedInternetCodecMask() { return session_probes::verifiedInternetCodecMask(); }

}  // namespace zyl::smart
