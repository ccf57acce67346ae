/*
 * Each probe becomes one request line written to a child process and one answer line waited for.
 * The child is launched by the first question that finds none and kept for the next ones, while
 * its output arrives on another thread and is handed over through a shared Answers object. A
 * question without a fitting answer drops the child together with its Answers, so a late line
 * cannot be taken for the answer to the next question.
 */
#include "stream-host/probes/probe_worker_runner.hpp"

#include <exception>

#include "stream-host/engine/worker_process.hpp"
#include "stream-host/probes/codec_probes.hpp"
#include "stream-host/probes/probe_worker_protocol.hpp"

namespace zyl::host {

// The worker's output, cut into lines; filled on the worker's watch thread.
struct WorkerProbeRunner::Answers {
  std::mutex lock;
  std::condition_variable changed;
  std::string partial;
  std::deque<std::string> lines;
  bool ended = false;

  // Output comes in pieces of any size: half a line stays in `partial` until its line break
  // arrives, and one piece may complete several lines.
  void add(std::string_view bytes) {
    const std::lock_guard guard(lock);
    partial.append(bytes);
    for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
      lines.push_back(partial.substr(0, end));
      partial.erase(0, end + 1);
    }
    changed.notify_all();
  }
  void end() {
    const std::lock_guard guard(lock);
    ended = true;
    changed.notify_all();
  }
  // A queued line is handed out even after the worker has ended, so a last answer is not lost.
  // Nothing comes back on time-out, or at once when the worker has ended with no line left.
  std::optional<std::string> next(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock);
    if (!changed.wait_for(guard, timeout, [this] { return !lines.empty() || ended; }) || lines.empty())
      return std::nullopt;
    std::string line = std::move(lines.front());
    lines.pop_front();
    return line;
  }
};

WorkerProbeRunner::WorkerProbeRunner(std::string executable, std::vector<std::string> arguments,
                                     std::chrono::milliseconds answerTimeout)
    : executable_(std::move(executable)), arguments_(std::move(arguments)), answerTimeout_(answerTimeout) {}

WorkerProbeRunner::~WorkerProbeRunner() { letGo(); }

std::optional<std::string> WorkerProbeRunner::ask(const std::string& request) {
  std::shared_ptr<WorkerProcess> worker;
  std::shared_ptr<Answers> answers;
  {
    const std::lock_guard guard(lock_);
    if (!worker_) {
      auto fresh = std::make_shared<Answers>();
      try {
        // The callbacks own the Answers jointly with this runner, so output that arrives after
        // letGo() still has a place to go. If launch throws, worker_ stays empty and the next
        // question tries again.
        worker_ = WorkerProcess::launch(executable_, arguments_,
                                        {[fresh](std::string_view bytes) { fresh->add(bytes); },
                                         [fresh](int) { fresh->end(); }});
      } catch (const std::exception&) {
        return std::nullopt;
      }
      answers_ = std::move(fresh);
    }
    worker = worker_;
    answers = answers_;
  }
  // Written and waited for outside the lock, on local copies, so workerProcess() is not held up by
  // a slow probe. Both steps get the full time-out, so with 60 s one question may take about 120
  // s. A failure leaves worker_ in place: the caller must call letGo().
  if (!worker->write(request, answerTimeout_)) return std::nullopt;
  return answers->next(answerTimeout_);
}

std::optional<RuntimeCodecCapability> WorkerProbeRunner::askCell(const std::string& request, RuntimeVideoCodec codec,
                                                                 RuntimeCodecOperation operation,
                                                                 const RuntimeCodecProfile& profile) {
  if (const auto line = ask(request)) {
    const auto cell = probe_worker::cellAnswer(*line);
    // A cell for another codec, operation or profile counts as no answer, since question and
    // answer are then out of step.
    if (cell && cell->codec == codec && cell->operation == operation && cell->profile == profile) return cell;
  }
  letGo();
  return std::nullopt;
}

RuntimeCodecCapability WorkerProbeRunner::probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                                       const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                                                       std::optional<StreamEncoderTuning> tuning) {
  if (auto cell = askCell(probe_worker::encoderRequest(codec, profile, gpu, mode, tuning), codec,
                          RuntimeCodecOperation::encode, profile))
    return std::move(*cell);
  return unansweredEncoderProbe(codec, profile, gpu, mode);
}

RuntimeCodecCapability WorkerProbeRunner::probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                                       const std::optional<CodecProbeGPU>& gpu) {
  if (auto cell = askCell(probe_worker::decoderRequest(codec, profile, gpu), codec, RuntimeCodecOperation::decode,
                          profile))
    return std::move(*cell);
  return unansweredDecoderProbe(codec, profile, gpu);
}

bool WorkerProbeRunner::h264444(StreamEncoderMode mode, StreamColorRange range) {
  if (const auto line = ask(probe_worker::h264444Request(mode, range))) {
    if (const auto proved = probe_worker::h264444Answer(*line)) return *proved;
  }
  letGo();
  return false;  // any failure of the probe reads as no 4:4:4
}

void WorkerProbeRunner::finished() { letGo(); }

void WorkerProbeRunner::letGo() {
  std::shared_ptr<WorkerProcess> worker;
  {
    const std::lock_guard guard(lock_);
    // Emptying the members under the lock makes the next question launch a new worker and a second
    // letGo() do nothing. The wait for the process comes after the lock is released.
    worker = std::move(worker_);
    answers_.reset();
  }
  // Closing its input ends a worker between probes; one stuck in a probe is
  // killed after the grace. Waited for here, so no worker outlives the
  // inspection that started it.
  worker.reset();
}

std::optional<int> WorkerProbeRunner::workerProcess() const {
  const std::lock_guard guard(lock_);
  if (!worker_) return std::nullopt;
  return worker_->pid();
}

}  // namespace zyl::host
