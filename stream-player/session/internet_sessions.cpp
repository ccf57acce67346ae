// Internet desktop sessions: a session with a paired host reached through
// the broker. The attempt's identity is checked and the session registered
// when the access request starts; the internet session's first "ready"
// starts the preflight (identity, pairing, media, the session request over
// a control stream); the binding goes to the attempt once both the host's
// lease and its offer descriptor are in; the coordinator binds the WebRTC
// session and reports the access request's end.
#include <algorithm>
#include <chrono>
#include <span>
#include <utility>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_commands.hpp"
#include "smart-client/desktop/desktop_replies.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/internet/smart_attempt.hpp"
#include "smart-client/internet/smart_broker.hpp"
#include "smart-client/internet/smart_internet_session.hpp"
#include "stream-core/protocol/this_platform.hpp"
#include "stream-player/records/desktop_request_failure.hpp"
#include "stream-player/records/media_error.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/session_texts.hpp"
#include "stream-player/session/task_checks.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;

namespace {

// Records of internet hosts are kept under this prefix plus the peer's id, so a peer "abc" is held
// as "internet:abc". The same string becomes target.computer.id, which is why context() can be
// asked with either.
constexpr std::string_view kKeyPrefix = "internet:";
// The name shown for a source that has none.
constexpr std::string_view kDisplay = "Display";
// The longest an access request leaves the host to approve.
constexpr std::int64_t kMostRemainingMs = 120'000;
// A healthy refresh of the account older than this no longer vouches for
// the pairing.
constexpr double kHealthySeconds = 45;

smart::ZYLSmartError smartError(const char* code) { return smart::ZYLSmartError(code, false, 0); }

// The text under `key`, when it is one.
const std::string* textOf(const Json& document, std::string_view key) {
  // A document that is no object, a missing key and a value that is no string all give null. A
  // pointer that is returned points into the document, so it must not be used once the document is
  // gone or changed.
  if (!document.is_object()) return nullptr;
  const auto found = document.find(key);
  return found != document.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// An absent or non-text value equals nothing, not even an empty expected text.
bool textEquals(const Json& document, std::string_view key, const std::string& expected) {
  const std::string* found = textOf(document, key);
  return found != nullptr && *found == expected;
}

// A task that ends without work, so that offerInternet can hand its caller something to await when
// no binding is due.
DesktopSessions::Task<> nothingToSend() { co_return; }

// The type is tested first because get<bool> throws on any other type. The number 1 or the text
// "true" therefore counts as false.
bool isTrue(const Json& answer) { return answer.is_boolean() && answer.get<bool>(); }

// A record with no status yet is not terminal.
bool terminal(const std::optional<std::string>& status) {
  static constexpr std::string_view kTerminal[] = {"stopped", "cancelled", "revoked", "expired", "denied"};
  return status && std::find(std::begin(kTerminal), std::end(kTerminal), *status) != std::end(kTerminal);
}

// The attempt's snapshot must name this player, this host and an access
// request; otherwise the attempt is not ours.
void checkIdentity(const Json& snapshot, const InternetDevice& peer, const core::ZYLDeviceIdentity& identity,
                   const std::string& localID) {
  // Throws unless all the names match. The object tests come before the lookups they protect, and
  // nativeCapabilities is tested before it is read. requestInternet relies on this check: it reads
  // the config, the host's names and the access request id without testing them again.
  const auto config = snapshot.is_object() ? snapshot.find("config") : snapshot.end();
  if (!snapshot.is_object() || config == snapshot.end() || !config->is_object() ||
      !textEquals(*config, "role", "player") || !textEquals(*config, "player_native_id", localID) ||
      !textEquals(*config, "player_fingerprint", identity.fingerprint()) ||
      !textEquals(*config, "host_fingerprint", peer.fingerprint) || !peer.nativeCapabilities ||
      !textEquals(*config, "host_native_id", peer.nativeCapabilities->nativeID) ||
      textOf(*config, "access_request_id") == nullptr)
    throw smartError("internet_player_identity");
}

// Whether the backend still lets the attempt run: its snapshot is live.
void authority(const smart::ZYLSmartAttempt& attempt) {
  // Asks the attempt anew on each call instead of remembering an answer. A "live" that is missing
  // or not a boolean refuses just as false does.
  const Json snapshot = attempt.call(Json{{"op", "snapshot"}});
  const auto live = snapshot.is_object() ? snapshot.find("live") : snapshot.end();
  if (!snapshot.is_object() || live == snapshot.end() || !isTrue(*live)) throw smartError("internet_permission");
}

// The "requestSession" document of an internet record.
Json internetRequest(const DesktopSessions::Context& record) {
  // Both are dereferenced below. The preflight tests only media after preparing, so a record
  // without smartMedia is stopped here.
  if (!record.media || !record.smartMedia) throw DesktopRequestFailure::noProfile();
  Json document = wire::envelope("requestSession", record.target.localID);
  document["receiverName"] = "ZYL Stream Player " + std::string(core::kThisPlatformName);
  document["clientRequestId"] = record.clientID;
  document["sourceId"] = "default";
  document["sourceGeneration"] = wire::id(record.source, "generation");
  document["scopes"] = wire::requestedScopes(true, record.requestedExtras);
  document["media"] = record.media->json();
  document["rtc"] = record.rtcIdentity;
  document["internetMedia"] = *record.smartMedia;
  document["inputDevices"] = record.requestedInputs;
  // An intent without an id is no error; the request then goes out without "streamIntentId".
  if (record.internetIntent && record.internetIntent->is_object()) {
    const auto id = record.internetIntent->find("id");
    if (id != record.internetIntent->end()) document["streamIntentId"] = *id;
  }
  return document;
}

// The stream intent still asks for what the record prepared.
void checkIntent(const DesktopSessions::Context& record) {
  // A record started without an intent passes. Otherwise the whole source document must be equal,
  // and the inputs must be the same integer: an intent asking for 3 against requestedInputs of 7
  // ends in "source_changed".
  if (!record.internetIntent) return;
  const Json& intent = *record.internetIntent;
  const auto source = intent.is_object() ? intent.find("source") : intent.end();
  const auto inputs = intent.is_object() ? intent.find("input_devices") : intent.end();
  if (!intent.is_object() || source == intent.end() || !source->is_object() || *source != record.source ||
      inputs == intent.end() || !inputs->is_number_integer() || inputs->get<std::int64_t>() != record.requestedInputs)
    throw smartError("source_changed");
}

}  // namespace

// The map is keyed by computer, so an access request is found by walking it and comparing
// target.epoch, where requestInternet put the access request id. A record whose internet session
// has not been created yet is passed over, so callers must expect null.
DesktopSessions::Record DesktopSessions::internetRecord(const std::string& accessID) const {
  for (const auto& [key, record] : contexts_) {
    if (record->internet && record->target.epoch == accessID) return record;
  }
  return nullptr;
}

// Everything that can refuse the attempt comes before put(), so a throw up to there leaves no
// record behind. From put() on, a failure to create the session has to take the record out again.
void DesktopSessions::requestInternet(const InternetDevice& peer, std::shared_ptr<smart::ZYLSmartAttempt> attempt,
                                      std::shared_ptr<smart::ZYLSmartBroker> broker,
                                      std::shared_ptr<InternetClient> client,
                                      std::shared_ptr<core::ZYLDeviceIdentity> identity,
                                      std::shared_ptr<core::ZYLTrustStore> store, std::string localID,
                                      PlayerStreamingPreferences quality, int inputs, std::optional<Json> intent) {
  const std::string key = std::string(kKeyPrefix) + peer.id;
  // A host has at most one record, so a second request for the same peer is refused while the
  // first is still held. A full map and a manager that is quitting give the same error code.
  if (quitting || contexts_.size() >= kRecordLimit || context(key)) throw smartError("internet_player_identity");

  const Json snapshot = attempt->call(Json{{"op", "snapshot"}});
  checkIdentity(snapshot, peer, *identity, localID);
  // A reference into snapshot, which must therefore stay alive and unchanged while the target is
  // filled in.
  const Json& config = snapshot.at("config");

  DesktopTarget target;
  target.computer.id = key;
  target.computer.name = peer.label;
  target.computer.address = "Internet";
  target.computer.platform = peer.platform;
  target.computer.online = true;
  target.computer.origin = ComputerOrigin::internet;
  target.computer.controlPort = 48301;
  target.computer.enginePort = 48300;
  target.computer.hostState = "offline";
  target.hostID = config.at("host_native_id").get<std::string>();
  target.fingerprint = config.at("host_fingerprint").get<std::string>();
  // identity and localID are moved from here on, so checkIdentity has to run before this point.
  target.identity = std::move(identity);
  target.store = std::move(store);
  target.localID = std::move(localID);
  // The access request id is the record's epoch: internetRecord finds the record by it, and the
  // pairing calls send it along.
  target.epoch = config.at("access_request_id").get<std::string>();
  // The lambda takes its own share of the attempt. It has to be made before the attempt is moved
  // into the internet session below.
  target.internetAuthority = [attempt] { authority(*attempt); };

  Record record = makeRecord(target, std::nullopt);
  record->engine = Engine::smart;
  record->broker = std::move(broker);
  record->requestedInputs = inputs;
  record->internetIntent = std::move(intent);
  // Missing scopes are checked as an empty array. Any answer other than a true boolean leaves the
  // record without the input extra.
  const auto scopes = snapshot.find("requested_scopes");
  const Json requested = scopes != snapshot.end() ? *scopes : Json::array();
  record->requestedExtras =
      isTrue(smart::ZYLSmartJSON::checked(Json{{"op", "scopes"}, {"scopes", requested}})) ? wire::kInputScope : 0;
  // The attempt reports the time left inside its session configuration.
  const std::int64_t remaining = wire::integer(config, "remaining_ms", 1, kMostRemainingMs);
  // With remaining_ms at 45000 the deadline lies 45 seconds from this moment. It is counted on the
  // monotonic clock, so setting the wall clock does not move it.
  record->deadline = platform::monotonicNow() + std::chrono::milliseconds(remaining);
  // Until it is registered, a record that fails ends with nothing to tell:
  // its destruction releases it and the broker is not asked to end.
  put(key, record);

  // The record owns the mailbox and the internet session, and their callbacks lead back to the
  // record. Strong pointers here would close a cycle that keeps the record alive after it is
  // removed.
  const std::weak_ptr<DesktopSessions> weak = weak_from_this();
  const std::weak_ptr<Context> weakRecord = record;
  auto mailbox = DesktopFrameMailbox::create([weak, weakRecord](const core::ZYLVideoFrame::Ptr& frame) {
    auto self = weak.lock();
    auto held = weakRecord.lock();
    if (self && held) self->deliverInternetFrame(held, frame);
  });
  record->mailbox = mailbox;

  smart::ZYLSmartOutputs outputs;
  outputs.video = [mailbox](const platform::PixelBuffer& image, std::uint64_t micros) {
    mailbox->offer(std::make_shared<const core::ZYLVideoFrame>(image, micros, false, 0, std::nullopt));
  };
  // The player is installed once the host approves; until then the audio
  // has nowhere to go.
  outputs.audio = [sink = record->smartAudioSink](std::vector<std::int16_t> samples) {
    // The player is looked up for each batch, so one installed later is used from the next batch
    // on. A batch that cannot be queued is dropped, and its exception does not travel back into
    // the session that delivered it.
    const auto player = sink->player();
    if (!player) return;
    try {
      player->enqueuePCM(std::span<const std::int16_t>(samples));
    } catch (...) {
    }
  };
  auto event = [weak, weakRecord, peer, client, quality](const Json& document) {
    internetEvent(weak, weakRecord, document, peer, client, quality);
  };
  // The host has nothing to open towards the player here.
  auto stream = [](const std::string&, const std::string&, std::shared_ptr<smart::ZYLSmartByteStream> opened) {
    if (opened) opened->close();
  };
  try {
    // The attempt is moved away here; later code reaches it through record->internet->attempt().
    record->internet =
        smart::ZYLSmartInternetSession::create(std::move(attempt), std::move(outputs), nullptr, std::move(event),
                                               std::move(stream));
  } catch (...) {
    // The record is already registered under its key. Left there, it would make the next request
    // for this host fail the context(key) test. The local pointer keeps it alive through both
    // calls.
    dispose(*record);
    remove(*record);
    throw;
  }
}

void DesktopSessions::internetEvent(const std::weak_ptr<DesktopSessions>& weak, const std::weak_ptr<Context>& record,
                                    const Json& event, const InternetDevice& peer,
                                    const std::shared_ptr<InternetClient>& client,
                                    const PlayerStreamingPreferences& quality) {
  // The session's queue: only posts to the main queue.
  const std::string* name = textOf(event, "event");
  // An event without a text name is ignored. The name is copied into the posted lambda because the
  // pointer leads into the caller's document, which may be gone when the main queue gets to it.
  if (name == nullptr) return;
  platform::MainQueue::async([weak, record, word = *name, peer, client, quality] {
    auto self = weak.lock();
    auto held = record.lock();
    // Tested on the main queue and not before posting, since the session can end or be replaced
    // while the event waits in the queue.
    if (!self || !held || !self->current(*held) || held->closing) return;
    if (word == "ready") {
      // The flag is not lowered here, so a second "ready", for instance after a reconnect, does
      // not start another preflight and another session request.
      if (held->internetPreflight) return;
      held->internetPreflight = true;
      held->task = internetRoad(weak, held, peer, client, quality);
    } else if (word == "recovering" || word == "reconnecting" || word == "input_released") {
      self->recoverInput(*held);
    } else if (word == "closed" || word == "media_ended") {
      // While the record is stopping, the closing is expected and is not reported as a lost
      // connection.
      if (!held->stopping) self->fail(*held, std::string(kDisconnected));
    }
  });
}

// The record's whole run: the preflight, then the observation. It holds the record strongly but
// the manager weakly, so a waiting task does not keep the manager alive.
DesktopSessions::Task<> DesktopSessions::internetRoad(std::weak_ptr<DesktopSessions> weak, Record record,
                                                      InternetDevice peer, std::shared_ptr<InternetClient> client,
                                                      PlayerStreamingPreferences quality) {
  try {
    Task<> preflight = preflightInternet(weak, record, std::move(peer), std::move(client), std::move(quality));
    co_await preflight;
  } catch (...) {
    if (auto self = weak.lock()) self->preflightFailed(*record, std::current_exception());
    co_return;
  }
  // Declared outside the block so that the manager's strong pointer is released before the long
  // wait begins.
  Task<> observation;
  {
    auto self = weak.lock();
    if (!self) co_return;
    observation = self->observe(record, std::nullopt);
  }
  co_await observation;
}

// The steps run in a fixed order, and each failure is thrown to internetRoad. usable() is asked
// again after each piece of awaited work, because the manager or the record may have ended
// meanwhile.
DesktopSessions::Task<> DesktopSessions::preflightInternet(std::weak_ptr<DesktopSessions> weak, Record record,
                                                           InternetDevice peer, std::shared_ptr<InternetClient> client,
                                                           PlayerStreamingPreferences quality) {
  usable(weak, *record);
  co_await CancellationCheck{};
  record->target.check();

  if (!record->internet) throw smartError("internet_identity");
  const auto attempt = record->internet->attempt();
  const Json snapshot = attempt->call(Json{{"op", "snapshot"}});
  const auto rtc = snapshot.is_object() ? snapshot.find("rtc") : snapshot.end();
  if (!snapshot.is_object() || rtc == snapshot.end() || !rtc->is_object()) throw smartError("internet_identity");
  // Kept on the record because two later steps need the same identity: internetRequest sends it to
  // the host, and bindInternet checks the lease against it.
  record->rtcIdentity = *rtc;

  // The account must vouch for the pairing now: connected, freshly found
  // healthy, and still listing this host.
  const auto status = client->status.current();
  const auto devices = client->devices.current();
  const auto listed = std::find_if(devices->begin(), devices->end(),
                                   [&peer](const InternetDevice& device) { return device.id == peer.id; });
  // With checked at uptime 100, the pairing still counts at 144.9 but not at 145. The test for a
  // missing checked must come before its dereference, and listed is read below only because the
  // end iterator is refused here.
  if (*status != InternetStatus::connected || !client->checked ||
      !(usable(weak, *record)->uptime() - *client->checked < kHealthySeconds) || listed == devices->end())
    throw smartError("internet_paired_identity");
  const Json verify{{"op", "paired_verify"},     {"selected", peer.json()},
                    {"paired", listed->json()},   {"tls_key", record->target.fingerprint},
                    {"attempt", record->clientID}, {"epoch", record->target.epoch}};
  // The lambda holds copies of the attempt and the document, so the work off the main thread does
  // not read the record.
  const auto verifying = [attempt, verify] { return attempt->call(verify); };
  // Named, not a temporary inside the condition: g++ 12 mishandles those.
  const Json verified = co_await platform::task::offMain(verifying);
  usable(weak, *record);
  if (!isTrue(verified)) throw smartError("internet_paired_identity");

  Task<> preparation;
  preparation = usable(weak, *record)->prepareMedia(record, quality, std::nullopt);
  co_await preparation;
  usable(weak, *record);
  if (!record->media) throw DesktopRequestFailure::noProfile();
  // Compared after the wait for the media, so that the intent is held against the record as it
  // stands just before the claim.
  checkIntent(*record);

  // The claim follows the verification, the media and the intent check, so a failure in any of
  // them leaves the pairing unclaimed.
  const Json claim{{"op", "paired_claim"},
                   {"selected", peer.json()},
                   {"tls_key", record->target.fingerprint},
                   {"attempt", record->clientID},
                   {"epoch", record->target.epoch}};
  const auto claiming = [attempt, claim] { return attempt->call(claim); };
  const Json claimed = co_await platform::task::offMain(claiming);
  usable(weak, *record);
  if (!isTrue(claimed)) throw smartError("internet_paired_identity");

  Task<Json> exchange;
  {
    auto self = usable(weak, *record);
    // Building the document can throw, so it comes before the flag. The flag is raised before
    // sending, so the record already counts as submitted while the reply is outstanding.
    Json document = internetRequest(*record);
    record->requestSubmitted = true;
    exchange = self->control(record, std::move(document), std::nullopt);
  }
  const Json reply = co_await exchange;
  auto self = usable(weak, *record);
  // A busy host becomes a failure of its own kind, which preflightFailed reports with its own text
  // instead of as a disconnection.
  if (wire::busyReply(reply)) throw DesktopRequestFailure::busy();
  // The record's deadline stays the access request's: the host approves
  // within its remaining time or not at all.
  self->acceptStatus(*record, reply);
}

// Only a busy host and a bitrate limit end the record at once with their own text. Cancellation
// stays silent. Any other error, including the other kinds of those two failures, leaves the try
// block and reaches fail() at the end.
void DesktopSessions::preflightFailed(Context& record, std::exception_ptr error) {
  // A record already failed (its session closed meanwhile) says it once.
  if (!current(record) || record.stopping || record.closing || !record.acceptsCallbacks) return;
  const std::string id = record.target.computer.id;
  const Record held = context(id);  // ending may drop the caller's last other reference
  const auto report = changed;
  // The record is removed before the report, so a listener that requests the same host again from
  // inside the callback does not meet the old record.
  const auto end = [&](const std::string& text) {
    dispose(record);
    remove(record);
    report(id, text);
  };
  try {
    std::rethrow_exception(error);
  } catch (const platform::CancellationError&) {
    return;  // an ending path cancelled it and speaks for itself
  } catch (const DesktopRequestFailure& failure) {
    if (failure.kind() == DesktopRequestFailure::Case::busy) {
      end(std::string(failure.rawValue()));
      return;
    }
  } catch (const MediaError& failure) {
    if (failure.kind() == MediaError::Case::bitrateLimit) {
      end(bitrateLimitText(failure.limit()));
      return;
    }
  } catch (...) {
  }
  fail(record, std::string(kDisconnected));
}

void DesktopSessions::deliverInternetFrame(const Record& held, const core::ZYLVideoFrame::Ptr& frame) {
  Context& record = *held;
  if (!current(record)) return;
  // Permission is asked for each frame, so frames stop as soon as the attempt withdraws it. A
  // record without a runtime skips the recovery test below.
  if (!record.internet || !record.internet->attempt()->permitted()) return;
  if (const auto runtime = record.rtc(); runtime && runtime->recovering()) return;
  if (record.closing || record.stopping || record.paused) return;

  showSmartFrame(held, frame, kDisplay);
}

// False means not yet or already under way; a throw means the record can no longer be bound. The
// grant and the descriptor may arrive in either order: if the grant comes first, advanceInternet
// gets false here, and offerInternet gets true once it has stored the descriptor.
bool DesktopSessions::bindingDue(Context& record) const {
  if (record.bindingRequested || record.bindingSending || !record.internet || !record.grant || !record.descriptor ||
      !record.smartMedia)
    return false;
  if (!current(record) || record.closing || record.cancelStarted) throw platform::CancellationError();
  record.target.check();
  return true;
}

void DesktopSessions::advanceInternet(Context& record) {
  if (steps.advanceInternet) {
    steps.advanceInternet(record);
    return;
  }
  if (!bindingDue(record)) return;
  // Raised before the task is made, so a second trigger gets false from bindingDue and does not
  // send the binding twice.
  record.bindingSending = true;
  // The caller does not await this task, so a failure has to be turned into the record's own
  // failure. offerInternet starts sendBinding directly, and its caller sees the error.
  record.bindingTask = bindingOrFail(weak_from_this(), context(record.target.computer.id));
}

DesktopSessions::Task<> DesktopSessions::offerInternet(const std::string& accessID, Json descriptor) {
  const Record record = internetRecord(accessID);
  if (!record) throw smartError("attempt_not_found");
  // Stored even when the binding is not due yet, so that advanceInternet finds it when the grant
  // comes.
  record->descriptor = std::move(descriptor);
  if (!bindingDue(*record)) return nothingToSend();
  record->bindingSending = true;
  record->bindingTask = sendBinding(weak_from_this(), record);
  return record->bindingTask;
}

DesktopSessions::Task<> DesktopSessions::sendBinding(std::weak_ptr<DesktopSessions> weak, Record record) {
  // The flag falls on every way out, so that a failed binding is tried again.
  struct Sending {
    Record record;
    ~Sending() { record->bindingSending = false; }
  } sending{record};
  const auto attempt = record->internet->attempt();
  // Copies, because the calls run off the main thread while the record may change. "attest" comes
  // first, and if it throws, "activate" is not called.
  const auto send = [attempt, grant = *record->grant, media = *record->smartMedia, descriptor = *record->descriptor] {
    attempt->call(Json{{"op", "attest"}, {"grant", grant}, {"media", media}, {"descriptor", descriptor}});
    attempt->call(Json{{"op", "activate"}, {"descriptor", descriptor}});
  };
  co_await platform::task::offMain(send);
  if (weak.expired()) throw platform::CancellationError();
  // Set before the guard lowers bindingSending, so after a success at least one of the two flags
  // is up and bindInternet accepts the attempt's report whenever it comes.
  record->bindingRequested = true;
}

DesktopSessions::Task<> DesktopSessions::bindingOrFail(std::weak_ptr<DesktopSessions> weak, Record record) {
  try {
    Task<> binding = sendBinding(weak, record);
    co_await binding;
  } catch (const platform::CancellationError&) {
  } catch (...) {
    // A cancelled binding is passed over in silence. Other errors fail the record only if the
    // manager still exists and the record is still live.
    auto self = weak.lock();
    if (self && self->live(*record)) self->fail(*record, std::string(kDisconnected));
  }
}

void DesktopSessions::bindInternet(const std::string& accessID, const Json& transcript) {
  const Record record = internetRecord(accessID);
  // The attempt reports "active" from inside "activate", so the report can
  // overtake the send's completion on its way to the main queue.
  const bool sent = record && (record->bindingRequested || record->bindingSending);
  // A second report for a record already bound is refused here, as is one for a binding that was
  // not sent.
  if (!record || !sent || record->rtcBound || !record->internet || !record->grant || !record->smartMedia)
    throw smartError("internet_permission");
  // A session that is ending or was replaced is no refusal of the binding.
  if (!current(*record) || record->closing || record->cancelStarted) throw platform::CancellationError();
  record->target.check();
  wire::internetLease(*record->grant, record->rtcIdentity, *record->smartMedia, record->requestedExtras);
  if (!record->internet->runtime()) throw smartError("internet_permission");
  // Reached only after the lease and the runtime were checked. rtcBound is set last, so a throw
  // from any step above leaves the record unbound.
  record->internet->activate(transcript);
  record->rtcBound = true;
}

// An unknown access request, a closing record and one with a terminal status are left alone, so an
// end already reported is not reported again.
void DesktopSessions::internetEnded(const std::string& accessID) {
  const Record record = internetRecord(accessID);
  if (!record || record->closing || terminal(record->terminalStatus)) return;
  // The effects are fenced before the session closes, and the audio and the mailbox are stopped
  // before fail() reports. A record that is stopping is shut down the same way but not reported as
  // disconnected.
  record->internet->fenceEffects();
  record->internet->close();
  record->smartAudioSink->takeAndStop();
  if (record->mailbox) record->mailbox->close();
  if (!record->stopping) fail(*record, std::string(kDisconnected));
}

}  // namespace zyl::player
