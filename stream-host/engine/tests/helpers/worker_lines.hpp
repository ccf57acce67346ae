#pragma once
// A worker process for tests: started through WorkerProcess, its output
// cut into lines that the test takes one at a time, and its exit status.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "stream-host/engine/engine_line_buffer.hpp"
#include "stream-host/engine/worker_process.hpp"

namespace zyl::host::engine_test {

class WorkerLines {
 public:
  explicit WorkerLines(const std::string& executable, const std::vector<std::string>& arguments = {})
      : state_(std::make_shared<State>()) {
    process_ = WorkerProcess::launch(executable, arguments,
                                     {[state = state_](std::string_view bytes) {
                                        std::lock_guard lock(state->mutex);
                                        for (auto& line : state->buffer.append(bytes)) state->lines.push_back(std::move(line));
                                        state->changed.notify_all();
                                      },
                                      [state = state_](int status) {
                                        std::lock_guard lock(state->mutex);
                                        state->status = status;
                                        state->changed.notify_all();
                                      }});
  }

  bool write(std::string_view bytes) { return process_->write(bytes, std::chrono::seconds(5)); }
  void closeInput() { process_->closeInput(); }
  pid_t pid() const { return process_->pid(); }

  // The next line, or nothing when none came in time. Generous: starting
  // the sanitized program on a loaded machine can take more than 10 s.
  std::optional<std::string> nextLine(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, timeout, [this] { return !state_->lines.empty(); });
    if (state_->lines.empty()) return std::nullopt;
    std::string line = std::move(state_->lines.front());
    state_->lines.pop_front();
    return line;
  }

  std::optional<int> exitStatus(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, timeout, [this] { return state_->status.has_value(); });
    return state_->status;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    EngineLineBuffer buffer;
    std::deque<std::string> lines;
    std::optional<int> status;
  };
  std::shared_ptr<State> state_;
  std::shared_ptr<WorkerProcess> process_;
};

}  // namespace zyl::host::engine_test
