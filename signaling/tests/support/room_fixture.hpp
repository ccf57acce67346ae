#pragma once
// Sessions of the loopback build of libzyl-signaling, loaded with dlopen as
// the application loads the library, against the Node room server on
// 127.0.0.1. The library's clocks stand still unless a test moves them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "tests/support/test_authority.hpp"
#include "signaling/zyl_signaling.h"
#include "smart-bridge/records/account_records.hpp"
#include "tests/support/backend/grant_documents.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::internet::signaling::test {

using namespace std::chrono_literals;

struct Library {
  static const Library& get();

  std::uint32_t (*abi)();
  std::uint32_t (*contract_revision)();
  void* (*create)(const char*, std::uint32_t, zyl_signaling_callbacks, void*);
  std::int32_t (*send)(void*, const char*, std::uint32_t);
  void (*cancel)(void*);
  void (*destroy)(void*);
  void (*advance)(std::int64_t milliseconds);
};

// One session and the events it delivered, in order.
class Session {
 public:
  explicit Session(const std::string& document, bool with_event = true);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void* handle() const { return handle_; }
  std::int32_t sendText(const std::string& text) {
    return Library::get().send(handle_, text.data(), static_cast<std::uint32_t>(text.size()));
  }
  std::int32_t send(const platform::Json& signal) { return sendText(signal.dump()); }
  void destroy();

  // The next event summed up ("joined", "signal <candidate text or type>",
  // "closed <reason>", ...), or "" when none comes within `limit`.
  std::string next(std::chrono::milliseconds limit = 10s);
  // The next event whole; null when none comes.
  platform::Json nextEvent(std::chrono::milliseconds limit = 10s);

  // Runs on the worker inside `event`, before the event is recorded.
  std::function<void(Session&, const platform::Json& event)> inside;

 private:
  static void event(void* context, const char* json, std::size_t length);

  void* handle_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<platform::Json> events_;
};

class RoomFixture : public ::testing::Test {
 protected:
  RoomFixture();

  // Starts the room of the grant documents, `settings` merged over it.
  void startRoom(const platform::Json& settings = platform::Json::object());
  // The creation document of the side of `role`.
  platform::Json creation(Role role) const;
  std::unique_ptr<Session> open(Role role) const;
  // The server's next line that starts with `prefix`; "" when none comes.
  std::string heard(const std::string& prefix, std::chrono::milliseconds limit = 10s);
  // One line to the room server's standard input.
  void tellRoom(const std::string& line);

  // A candidate signal and the room message carrying it from the player.
  static platform::Json candidate(const std::string& text, std::int32_t epoch = 5);
  platform::Json message(const std::string& id, const platform::Json& signal, std::int64_t sequence = 1) const;

  std::string endpoint(Role role) const;
  // Moves the library's clocks, and the backend's with them, so that later
  // grants are current for the library.
  void advance(std::chrono::milliseconds by);

  zyl::test::TempFolder folder_;
  zyl::test::TestAuthority root_{"Test Root"};
  zyl::test::ScopedEnvironment certFile_;
  zyl::test::ScopedEnvironment certDir_;
  zyl::test::backend::GrantDocuments documents_;
  std::unique_ptr<zyl::test::ChildProcess> server_;
  std::optional<zyl::test::ScopedEnvironment> port_;
};

}  // namespace zyl::internet::signaling::test
