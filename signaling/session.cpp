/*
 * Runs one signaling session as a worker thread fed by a bounded task queue. Network handlers and
 * submit check or convert their input and post a task; the worker carries out the protocol steps,
 * calls the application and watches the deadlines. Once the namespace opens, the session goes
 * through join and sync to sends and acks, each an rpc whose answer returns as another task. A
 * check that throws inside a task ends the session through the catch in run. The open requests,
 * the remembered ids and the joined flag have no lock because the worker alone touches them.
 */
#include "signaling/session.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "signaling/impl/fixed_origin.hpp"
#include "signaling/signal_document.hpp"
#include "signaling/sio_value.hpp"
#include "signaling/wss_tls.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet::signaling {

using platform::Json;

namespace {

constexpr std::int32_t kLargestEpoch = std::numeric_limits<std::int32_t>::max();
constexpr std::chrono::milliseconds kWorkerPass{10};

void require(bool condition) {
  if (!condition) throw Error(false);
}

// "accepted" of a send or ack must be exactly true.
void accepted(const Json& data) {
  const auto flag = data.find("accepted");
  require(data.is_object() && flag != data.end() && flag->is_boolean() && flag->get<bool>());
}

}  // namespace

Signaling::Signaling(zyl_signaling_callbacks callbacks, void* context) : callbacks(callbacks), context(context) {}

Signaling::~Signaling() {
  // The network thread ends before the state its handlers point at.
  client.reset();
}

std::unique_ptr<Signaling> Signaling::create(std::string_view text, zyl_signaling_callbacks callbacks,
                                             void* context) noexcept {
  if (text.empty() || text.size() > kLargestDocument) return nullptr;
  try {
    const Json document = platform::parseJson(text);
    std::unique_ptr<Signaling> session(new Signaling(callbacks, context));
    session->transport_epoch = pilot::integer(document, "transport_epoch", 1, kLargestEpoch);
    SioClient::Listeners listeners;
    // The listeners keep a bare pointer. It stays good because the session owns the client and
    // resets it before its other members go.
    Signaling* self = session.get();
    listeners.connection_opened = [] {};
    listeners.namespace_opened = [self](const std::string& nsp) {
      if (nsp == "/" || nsp.empty()) self->post([self] { self->join(); });
    };
    listeners.namespace_error = [self](const Json&) { self->post([self] { self->fail("SIGNALING_AUTH_DENIED"); }); };
    listeners.connection_failed = [self] { self->post([self] { self->fail("SIGNALING_CONNECT_FAILED"); }); };
    listeners.connection_closed = [self] { self->post([self] { self->fail("SIGNALING_CLOSED"); }); };
    // An oversized or broken message (a join's acknowledgement, say) ends
    // the session as it arrives, not at the join's deadline.
    listeners.connection_refused = [self] { self->post([self] { self->fail("SIGNALING_MESSAGE_INVALID"); }); };
    session->client = std::make_unique<SioClient>(std::move(listeners), transport::accept_signaling_tls);

    const auto& role = document.at("role").get_ref<const std::string&>();
    if (callbacks.event == nullptr || (role != "player" && role != "host")) return nullptr;
    const bool host = role == "host";

    const Json& own = document.at("self");
    Snapshot snapshot;
    snapshot.device_id = bounded(own, "device_id", 160);
    snapshot.native_id = bounded(own, "native_id", 128);
    snapshot.fingerprint = bounded(own, "fingerprint", 64);
    const Json& other = document.at("peer");
    Device peer;
    peer.id = bounded(other, "device_id", 160);
    peer.native_id = bounded(other, "native_id", 128);
    peer.fingerprint = bounded(other, "fingerprint", 64);
    peer.native_role = host ? "player" : "host";
    peer.transport_version = kTransportVersion;
    peer.transport_engines = {bounded(document.at("response").at("native_session"), "transport_engine", 32)};

    const std::string access_request_id = bounded(document, "access_request_id", 160);
    // The remaining time counts from this monotonic reading, so setting the wall clock does not
    // move the deadline: 5000 ends the route five seconds from now.
    const auto now = platform::monotonicNow();
    const auto remaining = std::chrono::milliseconds(pilot::integer(document, "remaining_ms", 1, 120'000));
    session->route = pilot::Route::parse(document.at("response"), host ? Role::host : Role::player, snapshot, peer,
                                         access_request_id, now + remaining);

    // Handlers go in before start because the worker connects at once. The thread comes last, so a
    // refusal above has none to end; destroying a joinable std::thread would terminate the
    // process.
    session->install_socket();
    session->start();
    return session;
  } catch (...) {
    return nullptr;
  }
}

std::int32_t Signaling::submit(std::string_view text) noexcept {
  if (text.empty() || text.size() > kLargestText) return -1;
  try {
    Json document = platform::parseJson(text);
    check_signal(document, transport_epoch);
    if (!may_send(document.at("type").get_ref<const std::string&>(), route.role)) return -1;
    // A 1 promises only that the send is queued. If it fails later, the application learns of it
    // through the "closed" event.
    return post([this, document = std::move(document)] { send(document); }) ? 1 : -1;
  } catch (...) {
    return -1;
  }
}

void Signaling::cancel() noexcept { stop(); }

void Signaling::destroy(std::unique_ptr<Signaling> session) noexcept {
  if (!session) return;
  session->stop();
  // True when the application destroys the session from inside its callback. The orphaned flag
  // needs no atomic: it is set here and read by the lambda in start on the same thread.
  if (session->worker.get_id() == std::this_thread::get_id()) {
    // Joining here would wait for this very call to return.
    session->orphaned = true;
    // Released rather than deleted, since run and the current task are still on the stack below
    // this call and go on using the object.
    static_cast<void>(session.release());
    return;
  }
  // The worker must end before the client goes, as it may be using the client until then. A
  // handler that posts meanwhile is turned away by the stopped flag.
  if (session->worker.joinable()) session->worker.join();
  session->client.reset();
}

bool Signaling::post(Task task) {
  bool queued = false;
  {
    std::lock_guard lock(queue_mutex);
    if (stopped.load(std::memory_order_acquire)) return false;
    // With 64 tasks waiting, the next is dropped and the whole session given up. The worker looks
    // at overflow before it takes another task, so what is still queued does not run.
    if (tasks.size() >= kMostTasks) {
      overflow.store(true, std::memory_order_release);
    } else {
      tasks.push_back(std::move(task));
      queued = true;
    }
  }
  wakeup.notify_one();
  return queued;
}

void Signaling::stop() {
  // The flag is set before the mutex is taken and released. A worker that has tested its wait
  // condition but not yet slept thus reaches the wait before the notify, and a post that locks
  // afterwards sees the flag.
  stopped.store(true, std::memory_order_release);
  { std::lock_guard lock(queue_mutex); }
  wakeup.notify_all();
}

void Signaling::start() {
  worker = std::thread([this] {
    run();
    if (orphaned) {
      // The thread frees its own session. It detaches first because the std::thread member would
      // otherwise be destroyed while joinable.
      std::unique_ptr<Signaling> owned(this);
      owned->worker.detach();
    }
  });
}

void Signaling::run() {
  try {
    client->connect(signaling_origin_of_build(), Json{{"token", route.grant.at("token")}});
    // Connecting and joining share this limit: eight seconds, or less if the route ends sooner.
    // With five seconds left on the route, they get five.
    const auto connect_deadline =
        std::min(platform::monotonicNow() + platform::Nanoseconds(kRequestTime), route.deadline);
    while (!stopped.load(std::memory_order_acquire)) {
      if (overflow.load(std::memory_order_acquire)) return fail("SIGNALING_QUEUE_LIMIT");
      Task task;
      {
        std::unique_lock lock(queue_mutex);
        // The wait gives up after 10 ms even without a task, so the deadlines below are also
        // checked on a silent connection.
        wakeup.wait_for(lock, kWorkerPass,
                        [this] { return stopped.load(std::memory_order_acquire) || !tasks.empty(); });
        if (stopped.load(std::memory_order_acquire)) return;
        if (!tasks.empty()) {
          task = std::move(tasks.front());
          tasks.pop_front();
        }
      }
      // Runs with the queue unlocked, so the task, or the application it calls, can post again
      // without deadlock.
      if (task) task();
      const auto now = platform::monotonicNow();
      if (now >= route.deadline) return fail("PILOT_EXPIRED");
      if (!joined && now >= connect_deadline) return fail("SIGNALING_CONNECT_TIMEOUT");
      for (const auto& [id, request] : pending) {
        if (request.deadline <= now) {
          fail("SIGNALING_ACK_TIMEOUT");
          break;
        }
      }
    }
  } catch (...) {
    // Sending "closed" can throw too, and an exception that left the thread's function would
    // terminate the process.
    try {
      fail("SIGNALING_FAILED");
    } catch (...) {
      stop();
    }
  }
}

void Signaling::install_socket() {
  client->on("signaling:message", [this](const Json& arguments) { received(arguments); });
  client->on("signaling:closed", [this](const Json&) { post([this] { fail("SIGNALING_ROOM_CLOSED"); }); });
  client->on("signaling:peer-disconnected", [this](const Json&) {
    post([this] { emit({{"event", "peer_signaling_disconnected"}}); });
  });
}

// Runs on the network thread. The size is checked before queueing, which bounds what the queue
// holds, and a failure is posted so that the application is still called on the worker.
void Signaling::received(const Json& arguments) {
  Json message;
  try {
    require(arguments.is_array() && !arguments.empty());
    message = from_sio(arguments.front());
    require(platform::writeJsonSorted(message).size() <= kLargestText);
  } catch (...) {
    post([this] { fail("SIGNALING_MESSAGE_INVALID"); });
    return;
  }
  post([this, message = std::move(message)] { receive(message); });
}

void Signaling::join() {
  if (joined) return;
  rpc("join", Json::object(), [this](const Json& data) {
    require(data.at("roomId") == route.room_id && data.at("endpointId") == own_endpoint(route) &&
            data.at("peerEndpointId") == peer_endpoint(route) && data.at("generation") == route.generation);
    joined = true;
    emit({{"event", "joined"}});
    // Messages caught up here take the same path as live ones, so one that arrives both ways is
    // emitted once.
    rpc("sync", Json::object(), [this](const Json& caught) {
      const Json& messages = caught.at("messages");
      require(messages.is_array() && messages.size() <= kMostSioElements);
      for (const Json& message : messages) receive(message);
    });
  });
}

void Signaling::send(const Json& document) {
  // A send that runs before the join is confirmed throws, and the session ends with
  // SIGNALING_FAILED.
  require(joined);
  rpc("send",
      {{"messageId", new_message_id()},
       {"generation", route.generation},
       {"type", document.at("type")},
       {"payload", document.at("payload")}},
      accepted);
}

void Signaling::rpc(std::string_view name, const Json& payload, Continuation continuation) {
  require(!stopped.load(std::memory_order_acquire) && pending.size() < kMostOpenRequests &&
          next_request < std::numeric_limits<std::uint64_t>::max());
  // Ids only grow and are not reused, so a late answer cannot reach another request's
  // continuation.
  const std::uint64_t id = ++next_request;
  const auto deadline = std::min(platform::monotonicNow() + platform::Nanoseconds(kRequestTime), route.deadline);
  pending.emplace(id, Pending{deadline, std::move(continuation)});
  const bool sent = client->emit("signaling:" + std::string(name), to_sio(payload),
                                 [this, id](const Json& values) { acknowledged(id, values); });
  if (sent) return;
  pending.erase(id);
  // A connection that has just ended says so through its own listener,
  // with its own reason; a request it can no longer carry is no fault.
  if (!client->namespaceOpen()) return;
  require(false);
}

void Signaling::acknowledged(std::uint64_t id, const Json& values) {
  Json value;
  try {
    require(values.is_array() && values.size() == 1);
    value = from_sio(values.front());
    require(platform::writeJsonSorted(value).size() <= kLargestText);
  } catch (...) {
    post([this] { fail("SIGNALING_RESPONSE_INVALID"); });
    return;
  }
  post([this, id, value = std::move(value)] { complete(id, value); });
}

void Signaling::complete(std::uint64_t id, const Json& value) {
  const auto request = pending.find(id);
  if (request == pending.end()) return;
  // Moved out and erased before the call: the continuation may open new requests in the same map,
  // and a second answer to this id finds nothing and is ignored.
  const Continuation continuation = std::move(request->second.continuation);
  pending.erase(request);
  require(value.is_object());
  const auto success = value.find("success");
  require(success != value.end() && success->is_boolean() && success->get<bool>());
  const auto data = value.find("data");
  continuation(data == value.end() ? Json() : *data);
}

void Signaling::receive(const Json& message) {
  const RoomMessage checked = check_room_message(message, route, transport_epoch);
  // A repeat is not emitted again but is still acknowledged. If the application cancels inside the
  // event, the rpc below throws, and fail finds the session already stopped, so no "closed"
  // follows.
  if (remember(seen, checked)) emit({{"event", "signal"}, {"type", checked.type}, {"payload", message.at("payload")}});
  rpc("ack", {{"messageId", checked.id}, {"generation", route.generation}}, accepted);
}

void Signaling::emit(const Json& document) {
  const std::string text = platform::writeJsonSorted(document);
  require(text.size() <= kLargestText);
  callbacks.event(context, text.data(), text.size());
}

void Signaling::fail(std::string_view reason) {
  // Stopped before "closed" goes out, so a send its receiver makes then is refused.
  if (stopped.exchange(true, std::memory_order_acq_rel)) return;
  emit({{"event", "closed"}, {"reason", reason}});
  stop();
  client->close();
}

}  // namespace zyl::internet::signaling
