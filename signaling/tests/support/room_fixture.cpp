/*
 * Loads the signaling library once per process, wraps its C callbacks in a queue that tests can
 * wait on, and runs a Node room server as a child process. A test calls startRoom first, since
 * that publishes the server's port in the environment, and then creates sessions from creation().
 * Events arrive through the static Session::event, pass the test's inside hook and then the queue,
 * from which next and nextEvent take them. The fixture writes the room file and the creation
 * documents from the same tokens and endpoint ids, so changing one side means changing the other.
 */
#include "signaling/tests/support/room_fixture.hpp"

#include <dlfcn.h>

#include <fstream>
#include <map>
#include <stdexcept>

namespace zyl::internet::signaling::test {

using platform::Json;

namespace {

// The function type comes from the Library field being filled, and the cast cannot check it
// against the library. A changed C signature has to be changed in Library too.
template <typename Function>
Function symbol(void* library, const char* name) {
  void* found = ::dlsym(library, name);
  if (found == nullptr) throw std::runtime_error(std::string("missing ") + name);
  return reinterpret_cast<Function>(found);
}

// How far the library's clocks ran ahead of the process's; they stay
// installed from one test to the next.
std::chrono::milliseconds advancedSoFar{0};

// These strings are both the keys of the room file's endpoints and the grant tokens in creation(),
// which is how the server can tell the two sides apart.
std::string tokenOf(Role role) { return role == Role::host ? "host-token.relay.test" : "player-token.relay.test"; }

Role other(Role role) { return role == Role::host ? Role::player : Role::host; }

}  // namespace

// The static is filled on the first call, so a missing library or symbol throws there, and a later
// call tries again because the initialisation did not finish.
const Library& Library::get() {
  // Never closed: the library's clock stays installed for the process.
  static const Library library = [] {
    void* loaded = ::dlopen(ZYL_SIGNALING_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (loaded == nullptr) throw std::runtime_error(::dlerror());
    Library functions{};
    functions.abi = symbol<decltype(functions.abi)>(loaded, "zyl_signaling_abi");
    functions.contract_revision =
        symbol<decltype(functions.contract_revision)>(loaded, "zyl_signaling_contract_revision");
    functions.create = symbol<decltype(functions.create)>(loaded, "zyl_signaling_create");
    functions.send = symbol<decltype(functions.send)>(loaded, "zyl_signaling_send");
    functions.cancel = symbol<decltype(functions.cancel)>(loaded, "zyl_signaling_cancel");
    functions.destroy = symbol<decltype(functions.destroy)>(loaded, "zyl_signaling_destroy");
    functions.advance = symbol<decltype(functions.advance)>(loaded, "zyl_signaling_test_advance");
    // The first call of this function installs the library's test clock, so advancing by zero
    // freezes time before a session exists.
    functions.advance(0);
    return functions;
  }();
  return library;
}

// The session passes its own address as the callback context, which is why it can be neither
// copied nor moved. With with_event false the library gets a null callback and the queue stays
// empty.
Session::Session(const std::string& document, bool with_event) {
  zyl_signaling_callbacks callbacks{with_event ? &Session::event : nullptr};
  handle_ = Library::get().create(document.data(), static_cast<std::uint32_t>(document.size()), callbacks, this);
}

Session::~Session() { destroy(); }

void Session::destroy() {
  // The handle is cleared before the library is called, so an explicit destroy() followed by the
  // destructor releases the session once.
  if (handle_ != nullptr) Library::get().destroy(std::exchange(handle_, nullptr));
}

void Session::event(void* context, const char* json, std::size_t length) {
  auto* session = static_cast<Session*>(context);
  const Json event = platform::parseJson(std::string_view(json, length));
  // The hook runs before mutex_ is taken. It may therefore call next() on the same session, which
  // would deadlock if the lock were already held.
  if (session->inside) session->inside(*session, event);
  std::lock_guard lock(session->mutex_);
  session->events_.push_back(event);
  session->changed_.notify_all();
}

Json Session::nextEvent(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate covers events queued before the wait began and wakeups without an event. A
  // timeout gives a null Json, which next() turns into an empty string.
  if (!changed_.wait_for(lock, limit, [&] { return !events_.empty(); })) return nullptr;
  Json event = std::move(events_.front());
  events_.pop_front();
  return event;
}

std::string Session::next(std::chrono::milliseconds limit) {
  const Json event = nextEvent(limit);
  if (event.is_null()) return "";
  const auto& name = event.at("event").get_ref<const std::string&>();
  if (name == "closed") return "closed " + event.at("reason").get<std::string>();
  if (name != "signal") return name;
  const Json& payload = event.at("payload");
  // A payload with a candidate is summed up by its text, so candidate("a") reads "signal a".
  // Another signal is summed up by its type, so one of type "offer" reads "signal offer".
  return "signal " + (payload.contains("candidate") ? payload.at("candidate") : event.at("type")).get<std::string>();
}

// The variables are set before Library::get() can load the library, and they name paths that the
// body fills in afterwards. The certificate directory stays empty, leaving the test root as the
// one root on offer. Documents start at the wall time plus what earlier tests advanced: after a
// test that moved 60 s, the next one's grants are dated 60 s ahead too.
RoomFixture::RoomFixture()
    : certFile_("SSL_CERT_FILE", (folder_.path() / "roots.pem").string()),
      certDir_("SSL_CERT_DIR", (folder_.path() / "none").string()),
      documents_(platform::wallNow() + advancedSoFar) {
  root_.writePem(folder_.path() / "roots.pem");
  std::filesystem::create_directory(folder_.path() / "none");
  Library::get();
}

void RoomFixture::startRoom(const Json& settings) {
  Json room{{"room", {{"roomId", documents_.room_id}, {"generation", documents_.generation}}},
            {"endpoints",
             {{tokenOf(Role::host), {{"endpoint", endpoint(Role::host)}, {"peer", endpoint(Role::player)}}},
              {tokenOf(Role::player), {{"endpoint", endpoint(Role::player)}, {"peer", endpoint(Role::host)}}}}}};
  // Top-level keys are replaced whole. Settings that carry "room" must repeat roomId and
  // generation, while new keys such as "stall" are simply added.
  room.update(settings);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the server is started to read it.
  std::ofstream(folder_.path() / "room.json") << room.dump();
  root_.issueServer({"localhost"}).writePem(folder_.path() / "server.pem", folder_.path() / "server.key");
  server_ = std::make_unique<zyl::test::ChildProcess>(
      "/usr/bin/env",
      std::vector<std::string>{"node", ZYL_SIGNALING_TEST_SERVER, (folder_.path() / "server.pem").string(),
                               (folder_.path() / "server.key").string(), "25000", "20000",
                               (folder_.path() / "room.json").string()},
      std::map<std::string, std::string>{}, /*withInput=*/true);
  const auto line = server_->readLine(20s);
  // Thrown, not asserted: a test must not go on to wait for a room that is
  // not there.
  if (!line || !line->starts_with("listening "))
    throw std::runtime_error("the socket.io room server did not start (is Node installed and " +
                             std::string("signaling/tests/server/node_modules filled by scripts/install-deps.sh?): ") +
                             line.value_or("no output"));
  port_.reset();
  // "listening " is ten characters long, so "listening 47443" yields "47443". The origin function
  // reads this variable at each call and falls back to port 0 without it.
  port_.emplace("ZYL_TEST_SIGNALING_PORT", line->substr(10));
}

// Needs a started room, as server_ is null until startRoom. The newline completes the line for the
// server's reader.
void RoomFixture::tellRoom(const std::string& line) { ASSERT_TRUE(server_->write(line + "\n")) << line; }

// Three clocks move together: the library's, the offset that later fixtures start from, and the
// one this fixture's grants are dated by. Leaving one out would make grants look early or stale to
// the library.
void RoomFixture::advance(std::chrono::milliseconds by) {
  Library::get().advance(by.count());
  advancedSoFar += by;
  documents_.now += by;
}

std::string RoomFixture::endpoint(Role role) const { return documents_.account(role).device_id; }

Json RoomFixture::creation(Role role) const {
  const auto self = documents_.account(role);
  const auto peer = documents_.listed(other(role));
  Json response = documents_.grant(role);
  response["grant"]["token"] = tokenOf(role);
  // The same epoch is the default of candidate(), so a signal made without an explicit epoch
  // belongs to this session.
  return {{"transport_epoch", 5},
          {"role", role == Role::host ? "host" : "player"},
          {"self", {{"device_id", self.device_id}, {"native_id", self.native_id}, {"fingerprint", self.fingerprint}}},
          {"peer", {{"device_id", peer.id}, {"native_id", peer.native_id}, {"fingerprint", peer.fingerprint}}},
          {"response", response},
          {"access_request_id", documents_.access_request_id},
          {"remaining_ms", 60'000}};
}

std::unique_ptr<Session> RoomFixture::open(Role role) const {
  return std::make_unique<Session>(creation(role).dump());
}

// Lines that do not match are read and dropped, so expected lines must be asked for in the order
// the server prints them. The limit covers the whole search, not each line.
std::string RoomFixture::heard(const std::string& prefix, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // The cast rounds down, so 0.4 ms left would become a wait of zero; the wait is kept at 1 ms
    // or more.
    const auto line = server_->readLine(std::max(left, 1ms));
    if (!line) return "";
    if (line->starts_with(prefix)) return *line;
  }
  return "";
}

Json RoomFixture::candidate(const std::string& text, std::int32_t epoch) {
  return {{"type", "candidate"},
          {"payload",
           {{"transport_version", 12},
            {"transport_epoch", epoch},
            {"negotiation_epoch", 1},
            {"candidate", text},
            {"mid", "0"},
            {"mline", 0}}}};
}

Json RoomFixture::message(const std::string& id, const Json& signal, std::int64_t sequence) const {
  Json message = signal;
  message["roomId"] = documents_.room_id;
  message["generation"] = documents_.generation;
  // The sender is fixed to the player, so these messages suit a session opened as host.
  message["fromEndpointId"] = endpoint(Role::player);
  message["sequence"] = sequence;
  message["messageId"] = id;
  return message;
}

}  // namespace zyl::internet::signaling::test
