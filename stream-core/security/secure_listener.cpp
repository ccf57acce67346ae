#include "stream-core/security/secure_listener.hpp"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

#include <asio/bind_executor.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>

#include "platform/log.hpp"
#include "platform/task_group.hpp"
#include "stream-core/security/blocking_call.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kLogCategory = "tls.listener";
// Waits after an accept that failed for want of descriptors or memory: the
// pending connection keeps the socket readable, so retrying at once would
// spin. Doubles from the first to the last.
constexpr platform::MonotonicClock::duration kFirstBackOff = 5ms;
constexpr platform::MonotonicClock::duration kLongestBackOff = 1s;
// What a handler call in progress gets to return when the listener goes
// away, before its connection is closed under it.
constexpr std::chrono::milliseconds kHandlerGrace = 200ms;
// How long cancel() waits for the acceptor to close on its strand.
constexpr std::chrono::seconds kCloseWait = 2s;

// Failures of accept that say the process or the system is short of
// something, not that the listener is broken.
bool outOfResources(const std::error_code& error) {
  return error == asio::error::no_descriptors || error == std::errc::too_many_files_open_in_system ||
         error == asio::error::no_buffer_space || error == asio::error::no_memory;
}

}  // namespace

// The connections a listener has accepted and not yet seen through its
// handler. Shared by the listener and the tasks that hold a place.
struct ZYLSecureListener::Admission {
  struct Place {
    std::weak_ptr<ZYLSecureConnection> connection;
    bool handling = false;  // its handler call is running
  };

  std::mutex mutex;
  std::condition_variable released;
  std::size_t nextId = 0;
  bool closed = false;
  std::map<std::size_t, Place> open;

  // A place for `connection`, or nothing when the listener holds its most
  // or is closing.
  std::optional<std::size_t> admit(const std::shared_ptr<ZYLSecureConnection>& connection) {
    std::lock_guard lock(mutex);
    if (closed || open.size() >= kMaximumConnections) return std::nullopt;
    const auto id = nextId++;
    open.emplace(id, Place{connection, false});
    return id;
  }

  void handing(std::size_t id) {
    std::lock_guard lock(mutex);
    if (const auto found = open.find(id); found != open.end()) found->second.handling = true;
  }

  void release(std::size_t id) {
    {
      std::lock_guard lock(mutex);
      open.erase(id);
    }
    released.notify_all();
  }

  // Admits nothing more and closes what is still open, so that handshakes
  // and handlers blocked in reads end. A handler call in progress first gets
  // `grace` to return, since it may just have handed its connection on. The
  // caller's own place, when it is a handler call of this listener, stays.
  void closeAll(std::optional<std::size_t> own, std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex);
    closed = true;
    const auto closeWhere = [&](auto&& pick) {
      for (auto& [id, place] : open)
        if (id != own && pick(place))
          if (auto connection = place.connection.lock()) connection->close();
    };
    closeWhere([](const Place& place) { return !place.handling; });
    released.wait_for(lock, grace, [&] { return open.size() == (own && open.contains(*own) ? 1u : 0u); });
    closeWhere([](const Place&) { return true; });
  }
};

namespace {
// The listener place of the handler call running on this thread, if any.
thread_local const void* runningAdmission = nullptr;
thread_local std::size_t runningPlace = 0;
}  // namespace

struct ZYLSecureListener::State : std::enable_shared_from_this<State> {
  platform::Strand strand = platform::newStrand();
  std::shared_ptr<ZYLSecureTLS::Parameters> parameters;
  asio::ip::tcp::acceptor acceptor{strand};
  platform::MonotonicTimer backOffTimer{strand};
  platform::MonotonicClock::duration backOff{};  // strand only; zero while accepts succeed
  Duration connectionTimeout{};
  Handler handler;
  std::uint16_t requestedPort = 0;
  std::string bindAddress;  // empty: every interface
  std::shared_ptr<Admission> admission = std::make_shared<Admission>();
  std::shared_ptr<ZYLAdmissionPolicy> policy;
  bool ownerLetsThrough = false;  // the owner's policy: it calls through()
  std::shared_ptr<platform::TaskGroup> deliveries = std::make_shared<platform::TaskGroup>();

  mutable std::mutex mutex;
  bool started = false;
  bool cancelled = false;
  std::optional<std::uint16_t> boundPort;

  bool isCancelled() const {
    std::lock_guard lock(mutex);
    return cancelled;
  }

  // Strand only.
  void acceptNext() {
    acceptor.async_accept(
        strand, asio::bind_executor(strand, [self = shared_from_this()](const std::error_code& error,
                                                                        asio::ip::tcp::socket socket) {
          if (self->isCancelled() || !self->acceptor.is_open()) return;
          if (!error) {
            self->accepted(std::move(socket));
            self->acceptNext();
          } else if (error == asio::error::connection_aborted) {
            self->acceptNext();
          } else if (outOfResources(error)) {
            self->waitBeforeAccepting(error);
          }
          // Any other failure is for good: the listener simply stops delivering.
        }));
  }

  // Strand only.
  void waitBeforeAccepting(const std::error_code& error) {
    if (backOff == platform::MonotonicClock::duration::zero()) {
      platform::log::error(kLogCategory, "accept failed, retrying with back-off: " + error.message());
      backOff = kFirstBackOff;
    } else {
      backOff = std::min(backOff * 2, kLongestBackOff);
    }
    backOffTimer.expires_after(backOff);
    backOffTimer.async_wait([self = shared_from_this()](const std::error_code& waitError) {
      if (waitError || self->isCancelled() || !self->acceptor.is_open()) return;
      self->acceptNext();
    });
  }

  // Strand only.
  void accepted(asio::ip::tcp::socket socket) {
    if (backOff != platform::MonotonicClock::duration::zero()) {
      platform::log::notice(kLogCategory, "accepting again");
      backOff = platform::MonotonicClock::duration::zero();
    }
    auto connection = ZYLSecureConnection::accepted(strand, parameters, std::move(socket));
    auto place = policy->admit(connection->remoteHost());
    place->watch(connection->stream_.lowest_layer().native_handle());
    const auto id = admission->admit(connection);
    // Over the limit the socket closes here, before any handshake work.
    if (!id) return;
    place->closeWith([weak = std::weak_ptr(connection)] {
      if (const auto taken = weak.lock()) taken->close();
    });
    connection->stream_.lowest_layer().async_wait(
        asio::socket_base::wait_read,
        asio::bind_executor(strand, [self = shared_from_this(), connection, place, id = *id](
                                        const std::error_code& error) mutable {
          if (error || place->takenBack()) {
            connection->close();
            self->admission->release(id);
            return;
          }
          place->received();
          self->handshake(std::move(connection), std::move(place), id);
        }));
  }

  // Strand only: the peer has spoken.
  void handshake(std::shared_ptr<ZYLSecureConnection> connection, std::shared_ptr<ZYLAdmissionPolicy::Place> place,
                 std::size_t id) {
    std::weak_ptr<platform::TaskGroup> weakDeliveries = deliveries;
    connection->start(0, true, connectionTimeout,
                      [connection, place, weakDeliveries, handler = handler, admission = admission, id,
                       ownerLetsThrough = ownerLetsThrough](std::exception_ptr error) mutable {
                        if (place->takenBack()) {
                          // The policy closed it: nobody's business but the policy's.
                          connection->close();
                          admission->release(id);
                          return;
                        }
                        if (ownerLetsThrough && !error) {
                          std::lock_guard lock(connection->placeLock_);
                          connection->place_ = std::move(place);
                        } else {
                          place->through();
                        }
                        Result result = error ? Result(error) : Result(connection);
                        auto group = weakDeliveries.lock();
                        admission->handing(id);
                        const bool spawned = group && group->spawn([handler, result, admission, id]() mutable {
                          runningAdmission = admission.get();
                          runningPlace = id;
                          // Moved, so the handler can let go of the connection itself.
                          handler(std::move(result));
                          runningAdmission = nullptr;
                          admission->release(id);
                        });
                        if (!spawned) {
                          connection->close();
                          admission->release(id);
                        }
                      });
  }
};

ZYLSecureListener::ZYLSecureListener(Passkey, std::shared_ptr<State> state) : state_(std::move(state)) {}

std::shared_ptr<ZYLSecureListener> ZYLSecureListener::create(std::uint16_t port, const ZYLDeviceIdentity& identity,
                                                             std::shared_ptr<ZYLTrustStore> trustStore,
                                                             ZYLPeerTrustPolicy policy, Duration connectionTimeout,
                                                             Handler handler, std::string bindAddress,
                                                             std::shared_ptr<ZYLAdmissionPolicy> admission) {
  auto state = std::make_shared<State>();
  state->ownerLetsThrough = static_cast<bool>(admission);
  state->policy = admission ? std::move(admission)
                            : ZYLAdmissionPolicy::create(
                                  "tls listener", {kStandardPlaces, kStandardPlacesPerAddress, kFirstByteTime,
                                                   // None of its own: the handshake's time-out is it.
                                                   std::chrono::hours(24 * 365)});
  state->parameters = ZYLSecureTLS::parameters(identity, std::move(trustStore), std::move(policy), true);
  state->requestedPort = port;
  state->connectionTimeout = connectionTimeout;
  state->handler = std::move(handler);
  state->bindAddress = std::move(bindAddress);
  return std::make_shared<ZYLSecureListener>(Passkey{}, std::move(state));
}

ZYLSecureListener::~ZYLSecureListener() {
  cancel();
  closeConnections();
  state_->deliveries->close();
}

void ZYLSecureListener::closeConnections() {
  const auto& admission = state_->admission;
  std::optional<std::size_t> own;
  if (runningAdmission == admission.get()) own = runningPlace;
  admission->closeAll(own, kHandlerGrace);
}

void ZYLSecureListener::start() {
  requireBlockingAllowed("ZYLSecureListener::start");
  auto& state = *state_;
  std::lock_guard lock(state.mutex);
  if (state.cancelled) throw ZYLSecureTransportError::disconnected();
  if (state.started) return;
  // Nothing runs on the acceptor before the first accept is posted below.
  std::error_code error;
  auto& acceptor = state.acceptor;
  const auto fail = [&](const std::error_code& cause) {
    std::error_code ignored;
    acceptor.close(ignored);
    throw ZYLSecureTransportError::network(cause.message());
  };
  // Both address families when the system has IPv6, IPv4 alone otherwise.
  asio::ip::tcp::endpoint endpoint(asio::ip::tcp::v6(), state.requestedPort);
  if (!state.bindAddress.empty()) {
    const auto address = asio::ip::make_address(state.bindAddress, error);
    if (error) fail(error);
    endpoint = asio::ip::tcp::endpoint(address, state.requestedPort);
    acceptor.open(endpoint.protocol(), error);
    if (error) fail(error);
  } else if (acceptor.open(endpoint.protocol(), error); error) {
    endpoint = asio::ip::tcp::endpoint(asio::ip::tcp::v4(), state.requestedPort);
    acceptor.open(endpoint.protocol(), error);
    if (error) fail(error);
  } else {
    acceptor.set_option(asio::ip::v6_only(false), error);
  }
  acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (error) fail(error);
  acceptor.bind(endpoint, error);
  if (error) fail(error);
  acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) fail(error);
  const auto local = acceptor.local_endpoint(error);
  if (error) fail(error);
  state.boundPort = local.port();
  state.started = true;
  asio::post(state.strand, [self = state_] { self->acceptNext(); });
}

void ZYLSecureListener::cancel() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    state_->cancelled = true;
  }
  auto closed = std::make_shared<std::promise<void>>();
  auto done = closed->get_future();
  asio::post(state_->strand, [self = state_, closed] {
    std::error_code ignored;
    self->backOffTimer.cancel();
    self->acceptor.close(ignored);
    closed->set_value();
  });
  // Off the runtime the port is free once this returns, so its owner can
  // listen on it again at once. Bounded in case the runtime is winding down.
  if (!platform::onIoThread()) done.wait_for(kCloseWait);
}

std::optional<std::uint16_t> ZYLSecureListener::port() const {
  std::lock_guard lock(state_->mutex);
  return state_->boundPort;
}

}  // namespace zyl::core
