#pragma once
// One signaling session: the granted route, its socket.io client and the
// worker thread that does all of the session's work and alone calls the
// application back. Network handlers only convert and queue tasks.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "signaling/impl/sio_client.hpp"
#include "signaling/room_message.hpp"
#include "signaling/zyl_signaling.h"
#include "smart-bridge/route/route.hpp"

namespace zyl::internet::signaling {

class Signaling {
 public:
  using Task = std::function<void()>;
  using Continuation = std::function<void(const platform::Json& data)>;

  struct Pending {
    platform::Nanoseconds deadline{0};
    Continuation continuation;
  };

  static constexpr std::size_t kLargestDocument = 32'768;
  static constexpr std::size_t kLargestText = 65'536;
  static constexpr std::size_t kMostTasks = 64;
  static constexpr std::size_t kMostOpenRequests = 128;
  static constexpr std::chrono::seconds kRequestTime{8};

  // A started session for the creation document; null, with nothing
  // started, for every refusal.
  static std::unique_ptr<Signaling> create(std::string_view document, zyl_signaling_callbacks callbacks,
                                           void* context) noexcept;
  // Any thread: 1 when the signal was checked and queued, -1 otherwise.
  std::int32_t submit(std::string_view document) noexcept;
  // Any thread: stops without a "closed" event.
  void cancel() noexcept;
  // Any thread. On the worker (inside `event`) the worker frees the session
  // once its loop ends instead of joining itself.
  static void destroy(std::unique_ptr<Signaling> session) noexcept;

  Signaling(const Signaling&) = delete;
  Signaling& operator=(const Signaling&) = delete;
  ~Signaling();

 private:
  Signaling(zyl_signaling_callbacks callbacks, void* context);

  bool post(Task task);
  void start();
  void run();
  void stop();
  void install_socket();
  void join();
  void send(const platform::Json& document);
  void rpc(std::string_view name, const platform::Json& payload, Continuation continuation);
  void acknowledged(std::uint64_t id, const platform::Json& values);
  void complete(std::uint64_t id, const platform::Json& value);
  void receive(const platform::Json& message);
  void received(const platform::Json& arguments);
  void emit(const platform::Json& document);
  void fail(std::string_view reason);

  pilot::Route route;
  zyl_signaling_callbacks callbacks;
  void* context;
  std::int32_t transport_epoch = 0;
  std::unique_ptr<SioClient> client;
  std::thread worker;
  std::atomic<bool> stopped{false};
  std::atomic<bool> overflow{false};
  std::mutex queue_mutex;
  std::condition_variable wakeup;
  std::deque<Task> tasks;
  std::map<std::uint64_t, Pending> pending;
  std::uint64_t next_request = 0;
  SeenMessages seen;  // the ids and their order
  bool joined = false;
  // Set by a destroy on the worker: the worker frees the session.
  bool orphaned = false;
};

}  // namespace zyl::internet::signaling
