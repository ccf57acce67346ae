// Desktop sessions on the smart engine: the host opens (on the local
// network) or reuses (over the internet) a WebRTC session, attaches its
// media adapter and registers both under the lease's authorization
// generation; a failure tears down what the start created.
#include <arpa/inet.h>

#include <exception>

#include "platform/main_queue.hpp"
#include "platform/secure_random.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/local/smart_local_session.hpp"
#include "stream-host/service/host_service.hpp"
#include "stream-host/service/host_service_smart_start.hpp"
#include "stream-host/service/smart_desktop_profile.hpp"
#include "stream-host/smart/internet_binding.hpp"
#include "stream-host/smart/smart_host_media.hpp"
#include "stream-host/smart/smart_host_route.hpp"
#include "stream-host/smart/smart_video_backend.hpp"

namespace zyl::host {
namespace {

using platform::Json;

smart::ZYLSmartError smartError(std::string code) { return {std::move(code), false, 0}; }

// The hook is copied under the lock and called after it is released, so a hook that needs the same
// lock cannot deadlock.
template <class Hook>
Hook copied(std::mutex& lock, const Hook& hook) {
  std::lock_guard guard(lock);
  return hook;
}

bool dottedIPv4(const std::string& address) {
  in_addr parsed{};
  return inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}

// The smart media's "codec", when the dictionary is there and not empty.
std::optional<std::string> smartCodec(const DesktopHostLease& lease) {
  // No codec is an ordinary result here; it is the start that turns it into an error.
  if (!lease.smartMedia || !lease.smartMedia->is_object() || lease.smartMedia->empty()) return std::nullopt;
  const auto codec = lease.smartMedia->find("codec");
  if (codec == lease.smartMedia->end() || !codec->is_string()) return std::nullopt;
  return codec->get<std::string>();
}

// The passive profile qualifies only with SDR, chroma other than 4:4:4, native scaling and an
// encoder mode that is not software only.
bool streamable(const StreamProfile& passive) {
  return passive.dynamicRange == StreamDynamicRange::sdr && passive.chromaSampling != StreamChromaSampling::yuv444 &&
         passive.scalingProcessor == StreamScalingProcessor::native &&
         passive.encoderMode != StreamEncoderMode::softwareOnly;
}

}  // namespace

// The work runs on the lifecycle queue, so it does not overlap other jobs there. The completion
// gets true once the session is running and false when the start is refused.
void HostService::startSmartDesktop(const DesktopHostLease& lease, DesktopHostService::StartCompletion completion) {
  lifecycleQueue_.async([weak = weak_from_this(), lease, completion = std::move(completion)]() mutable {
    const auto self = weak.lock();
    // The authorization is tested here because runSmartStart and failSmartStart both dereference
    // it without asking.
    if (!self || !lease.authorization || !self->desktop_->canStart(lease)) return completion(false);
    // Shared with the failure path, which reads from it whether an activity was claimed before the
    // throw.
    const auto start = std::make_shared<SmartStart>(lease);
    try {
      self->runSmartStart(start);
    } catch (const std::exception&) {
      return self->failSmartStart(start, std::move(completion));
    }
    completion(true);
  });
}

// Reports failure by throwing and leaves the cleanup to failSmartStart. The order matters: the
// activity is claimed first, then the session and media are built, then both are registered, and
// only then is an internet session committed with the broker.
void HostService::runSmartStart(const std::shared_ptr<SmartStart>& start) {
  const DesktopHostLease& lease = start->lease;
  const DesktopEngineAuthorization& authorization = *lease.authorization;
  const ZYLDeviceIdentity& hostIdentity = identity();

  std::optional<StreamProfile> passive;
  {
    // Copied out so that the rest of the start works from one profile, even if the receiver is
    // armed anew meanwhile.
    std::lock_guard lock(passiveLock_);
    if (passiveArm_) passive = passiveArm_->profile;
  }
  const auto codec = smartCodec(lease);
  // Checked before anything is claimed, so this refusal leaves no activity to give back.
  if (!passive || !codec || !lease.media || !streamable(*passive)) {
    throw smartError("stream_engine_media_unavailable");
  }

  const HostSessionBinding binding{platform::uuidV4Lower(), lease.peer.address, "", lease.name};
  {
    // Testing and claiming under one lock keeps a quit or another activity from slipping in
    // between. A start refused as busy leaves `start->activity` unset, so the failure path does
    // not end the activity that was already running.
    std::lock_guard lock(attemptLock_);
    if (quitFenced_ || activityBinding_) throw smartError("busy");
    activityBinding_ = binding;
    start->activity = binding.id;
    desktopActivity_ = DesktopActivity{binding.id, authorization.session, authorization.generation};
  }
  republish();

  // The session and media are kept in smartHosts_, which this service owns. A strong reference in
  // their callbacks would form a cycle and keep all of them alive.
  const std::weak_ptr<HostService> weak = weak_from_this();
  // Handed to the media, and to a session created here, so that they can test the lease again
  // later. It throws instead of returning false, also when the service is gone.
  auto authority = [weak, lease] {
    const auto self = weak.lock();
    if (!self || !self->desktop_->canStart(lease)) throw smartError("local_rtc_permission");
  };

  std::shared_ptr<smart::ZYLSmartOwnedSession> session;
  // An internet lease borrows the session its route already has, provided the route matches this
  // peer. A local lease creates one, which needs numeric IPv4 addresses at both ends.
  if (lease.peer.internet) {
    const auto route = internetRoute(lease.peer.internet->access);
    if (!route || !route->matches(lease.peer)) throw smartError("internet_permission");
    session = route->session();
  } else {
    if (!dottedIPv4(lease.peer.localAddress) || !dottedIPv4(lease.peer.address)) throw smartError("local_rtc_route");
    SmartLocalInputs inputs{hostID_, hostIdentity.publicKeyHash(), desktop_->grant(lease), Json()};
    // The formats offered are limited to a mask derived from the lease's codec, the same codec the
    // stream profile is built with.
    inputs.videoFormats =
        smart::ZYLSmartJSON::checked(Json{{"op", "formats"}, {"mask", smartVideoFormatMask(*codec)}});
    Json config = smartLocalConfiguration(lease, inputs);
    session = smart::ZYLSmartLocalSession::create(
        std::move(config), inputs.grant, smart::ZYLSmartFence::make(), smart::ZYLSmartOutputs{}, authority, {},
        ZYLSmartVideoBackend::factory(),
        [weak, lease](const Json& event) {
          if (const auto self = weak.lock()) self->smartEvent(lease, event);
        },
        [weak, start](const std::string& kind, const std::string&, std::shared_ptr<smart::ZYLSmartByteStream> stream) {
          // With the service gone nobody would take the stream, so it is closed here.
          const auto self = weak.lock();
          if (!self) return stream->close();
          self->smartStream(start, kind, std::move(stream));
        });
  }

  // Starts from the armed profile and applies what this lease settled, its media and codec.
  const StreamProfile profile = smartStreamProfile(*passive, *lease.media, *codec);
  const auto runtime = session->mediaRuntime();
  if (!runtime) throw smartError("rtc_create");
  auto media = std::make_shared<ZYLSmartHostMedia>(
      runtime, profile, authority,
      [weak, generation = authorization.generation] {
        if (const auto self = weak.lock()) self->desktop_->engineEnded(generation);
      },
      options_.system.smartCapture ? *options_.system.smartCapture : ScreenCaptureSystem::x11());
  {
    // From here on failSmartStart finds the pair by generation and stops the media before closing
    // the session. A failure before this point only has the activity to give back.
    std::lock_guard lock(smartLock_);
    smartHosts_[authorization.generation] = SmartHost{session, std::move(media)};
  }
  republish();

  if (lease.peer.internet) {
    // Building the media may have taken a while, so the lease is tested again before the broker is
    // told anything.
    if (!desktop_->canStart(lease)) throw smartError("local_rtc_permission");
    // Looked up afresh instead of reusing the earlier route, which may have been withdrawn since.
    const auto route = internetRoute(lease.peer.internet->access);
    if (!route) throw smartError("internet_permission");
    const auto attempt = route->session()->attempt();
    // The session attests the grant and media. That answer, a snapshot of the session and the
    // current time form the binding which the broker is asked to commit.
    const Json attested = attempt->call(Json{{"op", "attest"},
                                             {"grant", desktop_->grant(lease)},
                                             {"media", lease.smartMedia.value_or(Json::object())},
                                             {"descriptor", nullptr}});
    if (!attested.is_object()) throw smartError("internet_permission");
    const Json binding = internetBinding(attested, attempt->call(Json{{"op", "snapshot"}}), platform::wallNow());
    callBroker(route, Json{{"op", "commit"}, {"access", lease.peer.internet->access}, {"binding", binding}});
  }
  // The last test catches a lease that ended during the steps above, such as the broker's commit.
  // The throw then sends the start to failSmartStart, which stops the registered media.
  if (!desktop_->canStart(lease)) {
    session->close();
    throw smartError("local_rtc_permission");
  }

  // Queued only when every step succeeded, so the hooks do not hear of a start that failed. The
  // profile is announced before the activity change.
  platform::MainQueue::async([weak, profile] {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto hook = copied(self->hooksLock_, self->onDesktopProfile_)) hook(profile);
    if (const auto hook = copied(self->hooksLock_, self->activityChanged_)) hook();
  });
}

void HostService::failSmartStart(const std::shared_ptr<SmartStart>& start,
                                 DesktopHostService::StartCompletion completion) {
  const std::string generation = start->lease.authorization->generation;
  const auto host = smartHost(generation);
  // Nothing was registered, so there is no media to wait for and the completion can run at once.
  if (!host) {
    if (start->activity) finishActivity(start->activity);
    return completion(false);
  }
  // Effects are fenced before the media stops, since stopping is asynchronous and the session
  // would otherwise stay active meanwhile.
  host->session->fenceEffects();
  host->media->stop([weak = weak_from_this(), session = host->session, start, generation,
                     completion = std::move(completion)](bool) {
    // An empty result differs from false: the service vanished during the stop, so the cleanup
    // below could not be carried out.
    const auto self = weak.lock();
    if (!self) return completion(std::nullopt);
    session->close();
    self->forgetSmartHost(generation, session.get());
    if (start->activity) self->finishActivity(start->activity);
    completion(false);
  });
}

// Returns a copy whose shared pointers keep the session and media alive, even if the entry is
// erased while the caller uses them.
std::optional<HostService::SmartHost> HostService::smartHost(const std::string& generation) const {
  std::lock_guard lock(smartLock_);
  const auto found = smartHosts_.find(generation);
  if (found == smartHosts_.end()) return std::nullopt;
  return found->second;
}

// Comparing the session pointer as well as the generation means a late stop cannot remove a newer
// session registered under the same generation.
void HostService::forgetSmartHost(const std::string& generation, const smart::ZYLSmartOwnedSession* session) {
  {
    std::lock_guard lock(smartLock_);
    const auto found = smartHosts_.find(generation);
    if (found == smartHosts_.end() || found->second.session.get() != session) return;
    smartHosts_.erase(found);
  }
  republish();
}

bool HostService::ownsSmartSession(const std::string& generation) const { return smartHost(generation).has_value(); }

// ---- the broker's smart hooks -----------------------------------------------

std::uint16_t HostService::smartMask() {
  // The mask is 0 when the smart engine is unavailable. Otherwise the engine's codecs are combined
  // with the armed profile, or with a null pointer when nothing is armed. The functions in
  // `options_.system`, where set, replace the engine's own answers.
  std::optional<StreamProfile> passive;
  {
    std::lock_guard lock(passiveLock_);
    if (passiveArm_) passive = passiveArm_->profile;
  }
  const bool available =
      options_.system.smartAvailable ? options_.system.smartAvailable() : smart::ZYLSmartSession::available();
  if (!available) return 0;
  const std::uint16_t library =
      options_.system.smartCodecMask ? options_.system.smartCodecMask() : smart::ZYLSmartSession::codecMask();
  return smartCodecMask(available, library, passive ? &*passive : nullptr);
}

// A generation with no session is ignored, so a fence that arrives after the stop does no harm.
void HostService::smartFence(const std::string& generation) {
  if (const auto host = smartHost(generation)) host->session->fenceEffects();
}

Json HostService::smartExchange(const Json& frame, const DesktopHostLease& lease, const std::string& key) {
  if (!lease.authorization) throw smartError("local_rtc_not_ready");
  const auto host = smartHost(lease.authorization->generation);
  if (!host) throw smartError("local_rtc_not_ready");
  const auto local = std::dynamic_pointer_cast<smart::ZYLSmartLocalSession>(host->session);
  // Frames are exchanged only with a local session. A session of another kind exists but may not
  // be used this way, hence a permission error and not "not ready".
  if (!local) throw smartError("local_rtc_permission");
  return local->exchangeFrame(frame, key);
}

// ---- the smart stop ---------------------------------------------------------

void HostService::stopSmartDesktop(const DesktopHostLease& lease, SmartHost host,
                                   DesktopHostService::StopCompletion completion) {
  // The lease must carry an authorization, as the callback dereferences it. Capturing the session
  // keeps it alive after its map entry is gone, until the delayed close has run.
  host.session->fenceEffects();
  host.media->stop([weak = weak_from_this(), lease, session = host.session, completion = std::move(completion)](bool) {
    const auto self = weak.lock();
    if (!self) return completion(false);
    const std::string& generation = lease.authorization->generation;
    self->forgetSmartHost(generation, session.get());
    std::optional<std::string> ended;
    {
      std::lock_guard lock(self->attemptLock_);
      // The activity may belong to a later start by now, so it is cleared only if the generation
      // matches. finishActivity is called after the lock is released.
      if (self->desktopActivity_ && self->desktopActivity_->generation == generation) {
        ended = self->desktopActivity_->binding;
        self->desktopActivity_.reset();
      }
    }
    if (ended) self->finishActivity(ended);
    // The player gets time to hear the stop over the session before it ends.
    self->lifecycleQueue_.after(kSmartCloseDelay, [session] { session->close(); });
    platform::MainQueue::async([weak] {
      const auto service = weak.lock();
      if (!service) return;
      if (const auto hook = copied(service->hooksLock_, service->onSessionEnded_)) hook();
      if (const auto hook = copied(service->hooksLock_, service->activityChanged_)) hook();
    });
    // Completed before the search below, which acts only on a request whose state is already
    // stopped.
    completion(true);
    const auto local = std::dynamic_pointer_cast<smart::ZYLSmartLocalSession>(session);
    if (!local) return;
    for (const auto& request : self->desktop_->snapshots(false)) {
      // Both the request id and the authorization must match, so a request that was authorized
      // anew is not mistaken for the one that ended.
      if (request.requestID != lease.requestID || request.authorization != lease.authorization) continue;
      if (request.state == DesktopLeaseState::stopped) {
        if (const auto runtime = local->runtime()) runtime->notifyConfirmedLocalStop();
      }
      break;
    }
  });
}

}  // namespace zyl::host
