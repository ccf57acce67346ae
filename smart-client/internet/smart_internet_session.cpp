#include "smart-client/internet/smart_internet_session.hpp"

#include <utility>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/internet/internet_documents.hpp"
#include "signaling/zyl_signaling.h"

namespace zyl::smart {

namespace {

using platform::Json;

bool isText(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string();
}

bool isObject(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_object();
}

bool isInteger(const Json& object, const char* name, std::int64_t expected) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) return false;
  if (found->is_number_unsigned()) return expected >= 0 && found->get<std::uint64_t>() == std::uint64_t(expected);
  return found->get<std::int64_t>() == expected;
}

// The scopes of a usable snapshot, or nothing.
std::optional<std::vector<std::string>> usableScopes(const Json& snapshot) {
  if (!snapshot.is_object() || !isObject(snapshot, "config") || !isObject(snapshot, "response")) return std::nullopt;
  if (!isText(snapshot.at("config"), "role")) return std::nullopt;
  const auto scopes = snapshot.find("requested_scopes");
  if (scopes == snapshot.end() || !scopes->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const Json& scope : *scopes) {
    if (!scope.is_string()) return std::nullopt;
    texts.push_back(scope.get<std::string>());
  }
  return texts;
}

Json closedBecause(const char* reason) { return Json{{"event", "closed"}, {"reason", reason}}; }

// Any failure of one incoming event ends the drain the same way.
[[noreturn]] void refuse() { throw ZYLSmartError("internet_signaling_failed", false, 0); }

}  // namespace

std::shared_ptr<ZYLSmartInternetSession> ZYLSmartInternetSession::create(std::shared_ptr<ZYLSmartAttempt> attempt,
                                                                         ZYLSmartOutputs outputs,
                                                                         ZYLSmartSession::MakeEncoder makeEncoder,
                                                                         EventHandler event,
                                                                         ZYLSmartSession::StreamHandler stream) {
  if (attempt == nullptr) throw ZYLSmartError("internet_attempt", false, 0);
  auto session = std::make_shared<ZYLSmartInternetSession>(Private{}, std::move(attempt), std::move(event));
  const Json snapshot = session->attempt_->call(Json{{"op", "snapshot"}});
  session->start(snapshot, std::move(outputs), std::move(makeEncoder), std::move(stream));
  return session;
}

ZYLSmartInternetSession::ZYLSmartInternetSession(Private, std::shared_ptr<ZYLSmartAttempt> attempt, EventHandler event)
    : attempt_(std::move(attempt)),
      onEvent_(std::move(event)),
      queue_(std::make_unique<platform::SerialQueue>("zyl.smart.internet-signaling")) {}

void ZYLSmartInternetSession::start(const Json& snapshot, ZYLSmartOutputs outputs,
                                    ZYLSmartSession::MakeEncoder makeEncoder, ZYLSmartSession::StreamHandler stream) {
  auto scopes = usableScopes(snapshot);
  if (!scopes) throw ZYLSmartError("internet_attempt", false, 0);
  const Json& config = snapshot.at("config");
  role_ = config.at("role").get<std::string>();

  auto runtime = ZYLSmartSession::create(
      config, std::move(*scopes), fence_, std::move(outputs), [attempt = attempt_] { return attempt->permitted(); },
      std::move(makeEncoder),
      [weak = weak_from_this()](const Json& event) {
        if (const auto self = weak.lock())
          self->queue_->async([weak, event] {
            if (const auto session = weak.lock()) session->outgoing(event);
          });
      },
      std::move(stream));
  {
    const std::lock_guard hold(lock_);
    runtime_ = runtime;
  }

  SignalingTable table;
  std::string route;
  try {
    table = runtime->module()->signaling();
    route = ZYLSmartJSON::encoded(internet_documents::route(snapshot));
  } catch (...) {
    abandon(*runtime);
    throw;
  }
  void* handle = table->create(route.data(), static_cast<std::uint32_t>(route.size()),
                               zyl_signaling_callbacks{&ZYLSmartInternetSession::incoming}, this);
  if (handle == nullptr) {
    abandon(*runtime);
    throw ZYLSmartError("signaling_create", false, 0);
  }
  {
    const std::lock_guard hold(lock_);
    table_ = std::move(table);
    signal_ = handle;
    keeper_ = shared_from_this();
  }
  queue_->async([weak = weak_from_this()] {
    if (const auto self = weak.lock()) {
      self->timerRunning_ = true;
      self->drain();
    }
  });
}

// The caller hears of the failure from the throw alone: marked closed first,
// the runtime's closing events reach neither the attempt nor the owner.
void ZYLSmartInternetSession::abandon(ZYLSmartSession& runtime) {
  {
    const std::lock_guard hold(lock_);
    closed_ = true;
  }
  runtime.close();
}

ZYLSmartInternetSession::~ZYLSmartInternetSession() {
  // Only a session whose creation failed half-way still holds a client.
  if (signal_ != nullptr && table_ != nullptr) {
    table_->cancel(signal_);
    table_->destroy(signal_);
  }
}

std::shared_ptr<ZYLSmartSession> ZYLSmartInternetSession::runtime() const {
  const std::lock_guard hold(lock_);
  return runtime_;
}

void ZYLSmartInternetSession::incoming(void* context, const char* json, std::size_t length) {
  if (context == nullptr || json == nullptr || length == 0 || length > kLargestEvent) return;
  static_cast<ZYLSmartInternetSession*>(context)->append(std::string(json, length));
}

void ZYLSmartInternetSession::append(std::string bytes) {
  const std::lock_guard hold(lock_);
  if (closed_ || overflowed_) return;
  if (messages_.size() < kMostWaitingEvents && bytes_ + bytes.size() <= kMostWaitingBytes) {
    bytes_ += bytes.size();
    messages_.push_back(std::move(bytes));
  } else {
    overflowed_ = true;
  }
}

void ZYLSmartInternetSession::scheduleDrain(platform::Nanoseconds delay) {
  queue_->after(delay, [weak = weak_from_this()] {
    if (const auto self = weak.lock(); self && self->timerRunning_) self->drain();
  });
}

void ZYLSmartInternetSession::drain() {
  std::vector<std::string> taken;
  bool overflowed;
  {
    const std::lock_guard hold(lock_);
    if (closed_) return;
    overflowed = overflowed_;
    if (!overflowed) {
      taken.swap(messages_);
      messages_.reserve(taken.capacity());
      bytes_ = 0;
    }
  }
  scheduleDrain(kDrainInterval);
  if (overflowed) {
    close();
    deliver(closedBecause("signaling_limit"));
    return;
  }
  for (const auto& bytes : taken) {
    // The owner closed meanwhile: the rest of the batch is moot.
    if (isClosed()) return;
    try {
      handleIncoming(bytes);
    } catch (...) {
      close();
      deliver(closedBecause("internet_signaling_failed"));
      return;
    }
  }
}

void ZYLSmartInternetSession::handleIncoming(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > ZYLSmartJSON::documentLimit) refuse();
  const Json event = ZYLSmartJSON::object(bytes);
  if (!isText(event, "event")) refuse();
  const auto& name = event.at("event").get_ref<const std::string&>();

  if (name == "joined") {
    if (role_ == "player") runtime()->offer(false);
    return;
  }
  if (name == "closed" || name == "error" || name == "failed") {
    if (!established()) refuse();
    return;
  }
  if (name != "signal") return;

  if (!isText(event, "type") || !isObject(event, "payload")) refuse();
  Json payload = event.at("payload");
  if (!isInteger(payload, "transport_version", ZYLSmartJSON::networkRevision()) ||
      !isInteger(payload, "transport_epoch", 1))
    refuse();
  const auto& type = event.at("type").get_ref<const std::string&>();
  if (type == "cancel") {
    // The peer gave up before the connection was up.
    if (!established()) refuse();
    return;
  }
  payload["event"] = type == "candidate" ? "candidate" : "description";
  payload["type"] = type;
  runtime()->signal(payload);
}

void ZYLSmartInternetSession::outgoing(const Json& event) {
  if (isClosed() || !event.is_object() || event.empty() || !isText(event, "event")) return;
  const auto& name = event.at("event").get_ref<const std::string&>();
  try {
    if (name == "description" || name == "candidate") {
      relay(event);
      return;
    }
    if (name == "ready") {
      attempt_->call(Json{{"op", "ready"}, {"event", event}});
    } else if (name == "media_ready" || name == "recovered") {
      attempt_->call(Json{{"op", "established"}});
    } else if (name == "media_ended") {
      fenceEffects();
    } else if (name == "closed") {
      close();
    }
  } catch (...) {
    close();
    deliver(closedBecause("internet_binding_failed"));
    return;
  }
  deliver(event);
}

void ZYLSmartInternetSession::relay(const Json& event) {
  void* handle;
  const zyl_mac_signaling_api* api;
  {
    const std::lock_guard hold(lock_);
    handle = signal_;
    api = table_.get();
  }
  if (handle == nullptr || api == nullptr) throw ZYLSmartError("internet_binding_failed", false, 0);
  const std::string text = ZYLSmartJSON::encoded(internet_documents::signal(event, ZYLSmartJSON::networkRevision()));
  if (api->send(handle, text.data(), static_cast<std::uint32_t>(text.size())) == 1) return;
  // Once media flows the peer no longer needs what it missed.
  if (!established()) throw ZYLSmartError("internet_binding_failed", false, 0);
}

void ZYLSmartInternetSession::deliver(const Json& event) const {
  if (!onEvent_) return;
  try {
    onEvent_(event);
  } catch (...) {
    // The owner's failure is its own; the queue goes on.
  }
}

bool ZYLSmartInternetSession::established() const {
  const auto session = runtime();
  return session != nullptr && session->established();
}

bool ZYLSmartInternetSession::isClosed() const {
  const std::lock_guard hold(lock_);
  return closed_;
}

void ZYLSmartInternetSession::activate(const Json& binding) {
  const auto session = runtime();
  if (session == nullptr) throw ZYLSmartError("rtc_permission", false, 0);
  session->bind(binding);
}

void ZYLSmartInternetSession::fenceEffects() {
  attempt_->fence();
  fence_->close();
  if (const auto session = runtime()) session->fenceEffects();
}

void ZYLSmartInternetSession::close() {
  void* handle;
  const zyl_mac_signaling_api* api;
  {
    const std::lock_guard hold(lock_);
    if (closed_) return;
    closed_ = true;
    handle = signal_;
    api = table_.get();
  }
  fenceEffects();
  try {
    attempt_->call(Json{{"op", "close"}});
  } catch (...) {
    // The attempt ends with its broker too; nothing more to do here.
  }
  if (const auto session = runtime()) session->close();
  if (handle != nullptr && api != nullptr) api->cancel(handle);
  // Destroying the client joins the library's worker, and the caller may be
  // inside a callback of either library: that wait runs on the queue.
  queue_->async([self = shared_from_this()] { self->release(); });
}

void ZYLSmartInternetSession::release() {
  timerRunning_ = false;
  void* handle;
  SignalingTable table;
  std::shared_ptr<ZYLSmartInternetSession> keeper;
  {
    const std::lock_guard hold(lock_);
    handle = std::exchange(signal_, nullptr);
    table = std::move(table_);
    keeper = std::move(keeper_);
  }
  if (handle != nullptr && table != nullptr) table->destroy(handle);
  table.reset();
  keeper.reset();
}

}  // namespace zyl::smart
