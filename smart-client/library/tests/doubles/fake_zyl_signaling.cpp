// A stand-in for the signaling client library: its five loaded exports and
// abi 2 (DOUBLE_ABI changes it), with a loopback room per access request.
//
// Each session has a worker thread of its own on which its events run. A
// created session joins the room named by its route's "access_request_id"
// and hears {"event":"joined"}; a signal it sends reaches the other
// session of the room as {"event":"signal","type":...,"payload":...}, or
// waits in the room until one joins. Every call is recorded; tests script
// failures ("create" 0 answers null, "send" answers its result) and emit
// events of their own through the fake_zyl_signaling_* entries.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "signaling/zyl_signaling.h"

#ifndef DOUBLE_ABI
#define DOUBLE_ABI 2
#endif

namespace {

using Json = nlohmann::json;

struct Session {
  std::uintptr_t id = 0;
  zyl_signaling_callbacks callbacks{};
  void* context = nullptr;
  std::string room;
  std::string route;

  std::mutex tasksLock;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  // Set by cancel and destroy: no event goes out afterwards.
  bool silent = false;
  std::thread worker;

  bool post(std::function<void()> task) {
    {
      const std::lock_guard hold(tasksLock);
      if (stopping) return false;
      tasks.push_back(std::move(task));
    }
    wake.notify_one();
    return true;
  }

  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock hold(tasksLock);
        wake.wait(hold, [this] { return stopping || !tasks.empty(); });
        if (stopping) {
          // Dropped tasks break their promises, so no emit waits forever.
          std::deque<std::function<void()>> dropped;
          dropped.swap(tasks);
          hold.unlock();
          return;
        }
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
  }

  // On the worker only.
  void deliver(const std::string& json) {
    {
      const std::lock_guard hold(tasksLock);
      if (silent) return;
    }
    callbacks.event(context, json.data(), json.size());
  }
};

std::mutex sessionsLock;
std::map<std::uintptr_t, std::shared_ptr<Session>> sessions;
std::uintptr_t lastSession = 0;
std::map<std::uintptr_t, std::vector<std::string>> calls;
std::map<std::string, int32_t> scripted;
// Signals sent into a room before the other side joined it, by sender.
std::map<std::string, std::vector<std::pair<std::uintptr_t, std::string>>> waiting;
std::vector<std::shared_ptr<Session>> detached;

std::uintptr_t idOf(void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

int32_t answer(const std::string& function, int32_t otherwise) {
  const auto found = scripted.find(function);
  return found == scripted.end() ? otherwise : found->second;
}

// The other live session of the room; sessionsLock held.
std::shared_ptr<Session> partnerOf(const Session& session) {
  for (const auto& [id, other] : sessions)
    if (id != session.id && other->room == session.room) return other;
  return nullptr;
}

void post(const std::shared_ptr<Session>& session, std::string json) {
  session->post([raw = session.get(), json = std::move(json)] { raw->deliver(json); });
}

void stop(const std::shared_ptr<Session>& session, bool silence) {
  const std::lock_guard hold(session->tasksLock);
  session->silent = session->silent || silence;
}

}  // namespace

extern "C" {

ZYL_SIGNALING_EXPORT uint32_t fake_zyl_signaling_live_sessions(void) {
  const std::lock_guard lock(sessionsLock);
  return static_cast<uint32_t>(sessions.size());
}

// The handle of the session created last (0 before any).
ZYL_SIGNALING_EXPORT void* fake_zyl_signaling_last_session(void) {
  const std::lock_guard lock(sessionsLock);
  return reinterpret_cast<void*>(lastSession);
}

ZYL_SIGNALING_EXPORT void fake_zyl_signaling_script(const char* function, int32_t result) {
  const std::lock_guard lock(sessionsLock);
  scripted[function] = result;
}

// Forgets scripted answers, recorded calls and waiting signals.
ZYL_SIGNALING_EXPORT void fake_zyl_signaling_reset(void) {
  const std::lock_guard lock(sessionsLock);
  scripted.clear();
  calls.clear();
  waiting.clear();
}

// The calls made with `handle`, one a line ("create", "send <document>",
// "cancel", "destroy"), also after it was destroyed: the text's length; at
// most `capacity` bytes are copied.
ZYL_SIGNALING_EXPORT uint32_t fake_zyl_signaling_calls(void* handle, char* out, uint32_t capacity) {
  const std::lock_guard lock(sessionsLock);
  std::string text;
  for (const auto& call : calls[idOf(handle)]) text += call + "\n";
  if (capacity > 0) std::memcpy(out, text.data(), std::min<std::size_t>(capacity, text.size()));
  return static_cast<uint32_t>(text.size());
}

// The route document the session was created with; 0 for an unknown handle.
ZYL_SIGNALING_EXPORT uint32_t fake_zyl_signaling_route(void* handle, char* out, uint32_t capacity) {
  const std::lock_guard lock(sessionsLock);
  const auto found = sessions.find(idOf(handle));
  if (found == sessions.end()) return 0;
  const std::string& text = found->second->route;
  if (capacity > 0) std::memcpy(out, text.data(), std::min<std::size_t>(capacity, text.size()));
  return static_cast<uint32_t>(text.size());
}

// Delivers `length` bytes as one event on the session's worker and returns
// once it was delivered (at once when the session is gone or stopped).
ZYL_SIGNALING_EXPORT void fake_zyl_signaling_emit(void* handle, const char* json, size_t length) {
  std::shared_ptr<Session> session;
  {
    const std::lock_guard lock(sessionsLock);
    const auto found = sessions.find(idOf(handle));
    if (found == sessions.end()) return;
    session = found->second;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto delivered = done->get_future();
  // Only the task holds the promise: a dropped task breaks it.
  if (!session->post([raw = session.get(), text = std::string(json, length), done = std::move(done)] {
        raw->deliver(text);
        done->set_value();
      }))
    return;
  // A worker stopped meanwhile drops the task, and the promise with it.
  delivered.wait();
}

uint32_t zyl_signaling_abi(void) { return DOUBLE_ABI; }
uint32_t zyl_signaling_contract_revision(void) { return 12; }

void* zyl_signaling_create(const char* json, uint32_t length, zyl_signaling_callbacks callbacks, void* context) {
  if (json == nullptr || length < 1 || length > 32'768 || callbacks.event == nullptr) return nullptr;
  const Json route = Json::parse(std::string(json, length), nullptr, false);
  if (!route.is_object() || !route.contains("access_request_id")) return nullptr;
  auto session = std::make_shared<Session>();
  session->callbacks = callbacks;
  session->context = context;
  session->route.assign(json, length);
  session->room = route.at("access_request_id").dump();
  std::vector<std::string> backlog;
  {
    const std::lock_guard lock(sessionsLock);
    if (answer("create", 1) == 0) return nullptr;
    session->id = ++lastSession;
    calls[session->id].push_back("create");
    sessions[session->id] = session;
    auto& kept = waiting[session->room];
    for (auto entry = kept.begin(); entry != kept.end();) {
      if (entry->first != session->id) {
        backlog.push_back(std::move(entry->second));
        entry = kept.erase(entry);
      } else {
        ++entry;
      }
    }
  }
  session->worker = std::thread([raw = session.get()] { raw->run(); });
  post(session, R"({"event":"joined"})");
  for (auto& signal : backlog) post(session, std::move(signal));
  return reinterpret_cast<void*>(session->id);
}

int32_t zyl_signaling_send(void* handle, const char* json, uint32_t length) {
  if (handle == nullptr || json == nullptr || length < 1 || length > 65'536) return -1;
  const std::string text(json, length);
  std::shared_ptr<Session> partner;
  std::string relayed;
  {
    const std::lock_guard lock(sessionsLock);
    calls[idOf(handle)].push_back("send " + text);
    const auto found = sessions.find(idOf(handle));
    if (found == sessions.end()) return -1;
    const int32_t result = answer("send", 1);
    if (result != 1) return result;
    const Json signal = Json::parse(text, nullptr, false);
    if (!signal.is_object() || !signal.contains("type") || !signal.contains("payload")) return -1;
    relayed = Json{{"event", "signal"}, {"type", signal.at("type")}, {"payload", signal.at("payload")}}.dump();
    partner = partnerOf(*found->second);
    if (partner == nullptr) waiting[found->second->room].emplace_back(found->second->id, relayed);
  }
  if (partner != nullptr) post(partner, std::move(relayed));
  return 1;
}

void zyl_signaling_cancel(void* handle) {
  std::shared_ptr<Session> session;
  {
    const std::lock_guard lock(sessionsLock);
    calls[idOf(handle)].push_back("cancel");
    const auto found = sessions.find(idOf(handle));
    if (found == sessions.end()) return;
    session = found->second;
  }
  stop(session, true);
}

void zyl_signaling_destroy(void* handle) {
  std::shared_ptr<Session> session;
  {
    const std::lock_guard lock(sessionsLock);
    calls[idOf(handle)].push_back("destroy");
    const auto found = sessions.find(idOf(handle));
    if (found == sessions.end()) return;
    session = std::move(found->second);
    sessions.erase(found);
    if (waiting.contains(session->room)) {
      auto& kept = waiting[session->room];
      std::erase_if(kept, [&](const auto& entry) { return entry.first == session->id; });
    }
  }
  {
    const std::lock_guard hold(session->tasksLock);
    session->silent = true;
    session->stopping = true;
  }
  session->wake.notify_one();
  if (session->worker.get_id() == std::this_thread::get_id()) {
    session->worker.detach();
    const std::lock_guard lock(sessionsLock);
    detached.push_back(std::move(session));
  } else {
    session->worker.join();
  }
}

}  // extern "C"
