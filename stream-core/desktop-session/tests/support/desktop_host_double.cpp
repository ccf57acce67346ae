/*
 * Plays the desktop host with one scripted answer per connection and keeps a record of what
 * arrived. The listener's handler passes each ready connection to serve, which takes the next
 * answer, reads one line, records it, and then replies, writes raw bytes or stays silent. Script,
 * records and counters sit in one Shared block under one mutex; the test thread queues answers
 * into it, gets copies out of it and waits on its condition variable. An answer has to be queued
 * before the connection it is meant for opens.
 */
#include "stream-core/desktop-session/tests/support/desktop_host_double.hpp"

#include <stdexcept>

#include "smart-bridge/capability/capability_document.hpp"
#include "smart-bridge/capability/tests/capability_documents.hpp"
#include "smart-bridge/local/local_envelope.hpp"
#include "smart-client/desktop/desktop_replies.hpp"

namespace zyl::test {

using namespace zyl::core;
using platform::Json;

namespace {

// Longer than any request may be, so an overlong one reaches the parser.
constexpr std::int64_t kLongestLine = 2 * 1'049'600;
constexpr auto kReadTime = std::chrono::seconds(20);

std::string textOf(const platform::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

platform::ByteView viewOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Ids and nonce are echoed from the request, while both keys come from the caller: the peer's
// fingerprint on this connection and the host's own. at() throws on a missing member, so serve
// calls this only after the envelope parser has accepted the request.
Json replyTo(const Json& request, const DesktopAnswer& answer, const std::string& playerKey,
             const std::string& hostKey) {
  Json reply{{"product", "ZYLStreamLocalAccess"},
             {"version", 4},
             {"requestId", request.at("requestId")},
             {"nonce", request.at("nonce")},
             {"initiatorId", request.at("initiatorId")},
             {"initiatorKey", playerKey},
             {"targetId", request.at("targetId")},
             {"targetKey", hostKey},
             {"targetRole", "host"},
             {"targetPlatform", "linux"},
             {"state", answer.state}};
  if (!answer.bare) {
    reply["payload"] = answer.payloadFor ? answer.payloadFor(request.at("payload")) : answer.payload;
    reply["inputDevices"] = answer.inputDevices ? answer.inputDevices->json() : request.at("inputDevices");
  }
  // Runs last, so it can alter any member, the echoed ones included.
  if (answer.change) answer.change(reply);
  return reply;
}

}  // namespace

DesktopAnswer DesktopAnswer::authorized(Json payload) {
  DesktopAnswer answer;
  answer.payload = std::move(payload);
  return answer;
}

DesktopAnswer DesktopAnswer::lease(Json document, bool windowsSignIn) {
  // Checks the document before it is moved into the answer; the reader's result is not kept.
  smart::DesktopWire::lease(document, smart::DesktopWire::kInputScope, windowsSignIn);
  return authorized(std::move(document));
}

DesktopAnswer DesktopAnswer::busy(Json document) {
  if (!smart::DesktopWire::busyReply(document)) throw std::invalid_argument("not a busy reply");
  return authorized(std::move(document));
}

DesktopAnswer DesktopAnswer::desktopCapabilities(Json document) {
  smart::DesktopWire::capabilities(document);
  return authorized(std::move(document));
}

DesktopAnswer DesktopAnswer::connectionCapabilities(bool signIn) {
  namespace documents = internet::capability::test;
  const auto parts = documents::parts(signIn);
  return authorized(internet::capability::assemble(documents::kHost, parts.desktop, parts.media, parts.evidence,
                                                   parts.extensions, parts.stamp, parts.stamp, signIn));
}

DesktopAnswer DesktopAnswer::bytes(std::string raw) {
  DesktopAnswer answer;
  answer.kind = Kind::raw;
  answer.raw = std::move(raw);
  return answer;
}

DesktopAnswer DesktopAnswer::silence() {
  DesktopAnswer answer;
  answer.kind = Kind::silence;
  return answer;
}

// Owned jointly by the double and the listener's handler, so a late connection still finds it
// after the double is gone. A recorded line goes into lines and then counts in either requests or
// refused.
struct DesktopHostDouble::Shared {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::deque<DesktopAnswer> script;
  std::size_t connections = 0;
  std::size_t finished = 0;
  std::size_t refused = 0;
  std::vector<std::string> remotes;
  std::vector<std::string> lines;
  std::vector<Json> requests;
};

DesktopHostDouble::DesktopHostDouble(const ZYLDeviceIdentity& identity, std::shared_ptr<ZYLTrustStore> store,
                                     std::string address)
    : key_(identity.fingerprint()), shared_(std::make_shared<Shared>()) {
  // Port 0 lets the system choose a free port, which port() reports afterwards.
  listener_ = ZYLSecureListener::create(
      0, identity, std::move(store), ZYLPeerTrustPolicy::local([](const std::string&) {}), std::chrono::seconds(10),
      // Holds no `this`: a handshake still running may end at the handler later.
      [shared = shared_, key = key_](ZYLSecureListener::Result result) {
        if (auto* connection = std::get_if<std::shared_ptr<ZYLSecureConnection>>(&result))
          serve(*shared, key, *connection);
      },
      std::move(address));
  listener_->start();
}

DesktopHostDouble::~DesktopHostDouble() {
  listener_->cancel();
  listener_->closeConnections();
  // Lets the connections it served end before the next test starts.
  std::unique_lock lock(shared_->mutex);
  // Bounded, so a connection that never ends delays teardown by 30 s at most instead of hanging
  // the run.
  shared_->changed.wait_for(lock, std::chrono::seconds(30),
                            [this] { return shared_->finished == shared_->connections; });
}

std::uint16_t DesktopHostDouble::port() const { return *listener_->port(); }

void DesktopHostDouble::answer(DesktopAnswer next) {
  std::lock_guard lock(shared_->mutex);
  shared_->script.push_back(std::move(next));
}

void DesktopHostDouble::serve(Shared& shared, const std::string& key, const std::shared_ptr<ZYLSecureConnection>& connection) {
  DesktopAnswer answer = DesktopAnswer::authorized(Json::object());
  {
    std::lock_guard lock(shared.mutex);
    ++shared.connections;
    shared.remotes.push_back(connection->remoteEndpointAddress());
    // The answer is used up before a line is read, so a connection that sends nothing consumes one
    // as well. With an empty script the default above stays.
    if (!shared.script.empty()) {
      answer = std::move(shared.script.front());
      shared.script.pop_front();
    }
  }
  try {
    // Read without the lock, since it may block for up to 20 s while the test thread uses the
    // accessors.
    const std::string line = textOf(connection->receiveLine(kLongestLine, kReadTime));
    Json request;
    bool parsed = false;
    try {
      request = Json::parse(line);
      local::Envelope::parse(request);
      // Reached only when both parsers accept the line; a refused one is still recorded below but
      // gets no reply, just the close.
      parsed = true;
    } catch (const std::exception&) {
    }
    {
      // Recording comes before the reply, so once the player has its answer the request is already
      // in requests(). The stop tests count on this when they mark where their own commands begin.
      std::lock_guard lock(shared.mutex);
      shared.lines.push_back(line);
      if (parsed) shared.requests.push_back(request);
      else ++shared.refused;
      shared.changed.notify_all();
    }
    if (parsed) {
      switch (answer.kind) {
        case DesktopAnswer::Kind::reply:
          connection->send(viewOf(replyTo(request, answer, connection->peerFingerprint(), key).dump() + "\n"));
          break;
        case DesktopAnswer::Kind::raw:
          connection->send(viewOf(answer.raw));
          break;
        case DesktopAnswer::Kind::silence:
          // Holds the connection until the player closes it.
          connection->receiveLine(kLongestLine, kReadTime);
          break;
      }
    }
  } catch (const std::exception&) {
  }
  connection->close();
  // Failed exchanges arrive here too, and the count rises only after the close. The destructor
  // waits for finished to catch up with connections, so a path that skipped this would cost it the
  // full 30 s.
  std::lock_guard lock(shared.mutex);
  ++shared.finished;
  shared.changed.notify_all();
}

// Counts from construction and includes refused lines; returns at once when enough have arrived
// and false when the timeout runs out first.
bool DesktopHostDouble::waitForLines(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, timeout, [&] { return shared_->lines.size() >= count; });
}

void DesktopHostDouble::discardAnswers() {
  std::lock_guard lock(shared_->mutex);
  // An answer already taken by a running connection is not affected.
  shared_->script.clear();
}

std::size_t DesktopHostDouble::connections() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->connections;
}

std::vector<std::string> DesktopHostDouble::remoteAddresses() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->remotes;
}

std::vector<std::string> DesktopHostDouble::lines() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lines;
}

std::vector<Json> DesktopHostDouble::requests() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->requests;
}

std::size_t DesktopHostDouble::refused() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->refused;
}

bool DesktopHostDouble::waitForFinished(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, timeout, [&] { return shared_->finished >= count; });
}

}  // namespace zyl::test
