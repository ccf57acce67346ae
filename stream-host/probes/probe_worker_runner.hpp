#pragma once
// The host's inspection runner: it asks each probe of a codec probe worker
// process (probe_worker.hpp) and lets the worker end once the inspection
// has finished, so nothing the probes' sessions allocate, nor what the codec
// libraries keep of them, stays in the application. The worker starts with
// the first probe, from the inspection's thread, whose background priority
// it takes on.
//
// A worker that ends, answers what was not asked or gives no answer within
// the time-out is let go, and the probe it was asked gets the cell of a probe
// that did not come to an answer (codec_probes.hpp); the next probe starts a
// new worker. Calls come one at a time from the inspection's thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "stream-host/codecs/codec_probe_runner.hpp"

namespace zyl::host {

class WorkerProcess;

class WorkerProbeRunner final : public CodecProbeRunner {
 public:
  static constexpr std::chrono::seconds kAnswerTimeout{60};

  // The worker is `executable` with `arguments`; by default this executable
  // as "--codec-probe-worker".
  explicit WorkerProbeRunner(std::string executable = "/proc/self/exe",
                             std::vector<std::string> arguments = {"--codec-probe-worker"},
                             std::chrono::milliseconds answerTimeout = kAnswerTimeout);
  ~WorkerProbeRunner() override;
  WorkerProbeRunner(const WorkerProbeRunner&) = delete;
  WorkerProbeRunner& operator=(const WorkerProbeRunner&) = delete;

  RuntimeCodecCapability probeEncoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                      const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                                      std::optional<StreamEncoderTuning> tuning) override;
  RuntimeCodecCapability probeDecoder(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                                      const std::optional<CodecProbeGPU>& gpu) override;
  bool h264444(StreamEncoderMode mode, StreamColorRange range) override;
  // Ends the worker: its input is closed and it is waited for.
  void finished() override;

  // The running worker's process id (tests).
  std::optional<int> workerProcess() const;

 private:
  struct Answers;
  // The worker's answer line to `request`; nothing when it had none.
  std::optional<std::string> ask(const std::string& request);
  // The asked cell when the answer is one; else the worker is let go.
  std::optional<RuntimeCodecCapability> askCell(const std::string& request, RuntimeVideoCodec codec,
                                                RuntimeCodecOperation operation, const RuntimeCodecProfile& profile);
  void letGo();

  const std::string executable_;
  const std::vector<std::string> arguments_;
  const std::chrono::milliseconds answerTimeout_;
  mutable std::mutex lock_;  // guards worker_ and answers_ against workerProcess()
  std::shared_ptr<WorkerProcess> worker_;
  std::shared_ptr<Answers> answers_;
};

}  // namespace zyl::host
