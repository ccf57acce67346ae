#pragma once
// Threads that run callbacks which may block, off the I/O runtime. Finished
// threads are joined as new ones start; close() stops new ones and joins the
// rest (a thread closing its own group is detached instead of joined). Every
// such thread counts as running until its task has returned and let go of
// what it held, so that the process's exit can wait for a detached one
// (awaitTaskThreads).
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace zyl::platform {

// Waits until no task thread of any group runs, but for the calling one, or
// until `limit` passed. The I/O runtime calls it as the process exits: a
// detached task may still be closing its connection then.
void awaitTaskThreads(std::chrono::milliseconds limit);

// Counts a task thread as running from its spawn to the end of its task.
void taskThreadStarted();
struct TaskThreadScope {
  TaskThreadScope();
  ~TaskThreadScope();
  TaskThreadScope(const TaskThreadScope&) = delete;
  TaskThreadScope& operator=(const TaskThreadScope&) = delete;
};

class TaskGroup {
 public:
  ~TaskGroup() { close(); }

  // False, and nothing runs, once the group is closed.
  bool spawn(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.remove_if([](Task& t) { return t.done->load(); });  // joins them
    auto done = std::make_shared<std::atomic<bool>>(false);
    taskThreadStarted();
    tasks_.push_back({std::jthread([task = std::move(task), done]() mutable {
                        const TaskThreadScope counted;
                        {
                          // What the task holds goes before the thread counts as ended.
                          auto run = std::move(task);
                          run();
                        }
                        done->store(true);
                      }),
                      done});
    return true;
  }

  void close() {
    std::list<Task> running;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      running.swap(tasks_);
    }
    for (auto& task : running) {
      if (task.thread.get_id() == std::this_thread::get_id()) task.thread.detach();
    }
  }  // the others join here

 private:
  struct Task {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  bool closed_ = false;
  std::list<Task> tasks_;
};

}  // namespace zyl::platform
