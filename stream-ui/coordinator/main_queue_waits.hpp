#pragma once
// Questions that a service's own threads put to the main queue and wait on:
// a task started there answers, or the question is given up once the bound
// passes or the owner closes the waits. A question given up has its task
// cancelled (or never started) and answers nothing, so its caller answers
// for itself and never waits past the bound, nor at all once closed.
//
// Shared: each question holds the waits while it waits. ask() from any
// thread but the main queue's; close() from any thread. The bound runs on
// the platform's monotonic clock, so a ScopedTestClock moves it.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"

namespace zyl::ui {

class ZYLMainQueueWaits : public std::enable_shared_from_this<ZYLMainQueueWaits> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  template <class T>
  using Start = std::function<std::optional<platform::MainTask<T>>()>;

  static std::shared_ptr<ZYLMainQueueWaits> create(platform::Nanoseconds bound) {
    return std::make_shared<ZYLMainQueueWaits>(Passkey{}, bound);
  }
  ZYLMainQueueWaits(Passkey, platform::Nanoseconds bound) : bound_(bound) {}
  ZYLMainQueueWaits(const ZYLMainQueueWaits&) = delete;
  ZYLMainQueueWaits& operator=(const ZYLMainQueueWaits&) = delete;

  // Runs `start` on the main queue and waits for the task it gives; nothing
  // when it gives none or throws, when the task fails or is cancelled, when
  // the bound passes or once closed.
  template <class T>
  std::optional<T> ask(Start<T> start);

  // Gives up every waiting question at once and answers later ones at once.
  void close();
  bool closed() const;

 private:
  template <class T>
  struct Question {
    std::optional<T> answer;
    bool answered = false;
    bool abandoned = false;
    platform::MainTask<T> task;
  };

  template <class T>
  static platform::MainTask<> relay(std::shared_ptr<ZYLMainQueueWaits> waits, std::shared_ptr<Question<T>> question,
                                    platform::MainTask<T> task);
  // Under `lock`, until `done()`; false when the deadline passed or the waits closed first.
  bool waitUntil(std::unique_lock<std::mutex>& lock, platform::Nanoseconds deadline,
                 const std::function<bool()>& done);
  void answer(const std::function<void()>& record);

  const platform::Nanoseconds bound_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
};

template <class T>
platform::MainTask<> ZYLMainQueueWaits::relay(std::shared_ptr<ZYLMainQueueWaits> waits,
                                              std::shared_ptr<Question<T>> question, platform::MainTask<T> task) {
  std::optional<T> value;
  try {
    value.emplace(co_await task);
  } catch (...) {
    // A failed or cancelled task answers nothing.
  }
  waits->answer([&] {
    question->answer = std::move(value);
    question->answered = true;
  });
}

template <class T>
std::optional<T> ZYLMainQueueWaits::ask(Start<T> start) {
  auto question = std::make_shared<Question<T>>();
  const auto deadline = platform::monotonicNow() + bound_;
  if (closed()) return std::nullopt;
  platform::MainQueue::async([waits = shared_from_this(), question, start = std::move(start)] {
    {
      std::lock_guard lock(waits->mutex_);
      if (question->abandoned) return;
    }
    std::optional<platform::MainTask<T>> task;
    try {
      task = start();
    } catch (...) {
      task.reset();
    }
    if (!task) {
      waits->answer([&] { question->answered = true; });
      return;
    }
    bool abandoned = false;
    {
      std::lock_guard lock(waits->mutex_);
      question->task = *task;
      abandoned = question->abandoned;
    }
    if (abandoned) task->cancel();
    relay<T>(waits, question, std::move(*task));
  });

  std::unique_lock lock(mutex_);
  if (waitUntil(lock, deadline, [&] { return question->answered; })) return std::move(question->answer);
  question->abandoned = true;
  const platform::MainTask<T> task = question->task;
  lock.unlock();
  task.cancel();
  return std::nullopt;
}

}  // namespace zyl::ui
