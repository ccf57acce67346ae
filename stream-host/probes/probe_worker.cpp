#include "stream-host/probes/probe_worker.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "platform/unique_fd.hpp"
#include "stream-host/probes/codec_probes.hpp"
#include "stream-host/probes/probe_memory.hpp"
#include "stream-host/probes/probe_worker_protocol.hpp"

extern "C" {
#include <libavutil/log.h>
}

namespace zyl::host {
namespace {

// A request is a few hundred bytes.
constexpr std::size_t kLongestRequest = 64 * 1024;

struct CloseStream {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};

}  // namespace

int runCodecProbeWorker(int input, int output, CodecProbeRunner& runner) {
  // A stream of its own over the caller's descriptor, which stays open.
  platform::UniqueFd own(::fcntl(output, F_DUPFD_CLOEXEC, 0));
  std::unique_ptr<std::FILE, CloseStream> answers(own ? ::fdopen(own.get(), "w") : nullptr);
  if (!answers) return 1;
  own.release();  // the stream's now
  std::string pending;
  char chunk[4096];
  for (;;) {
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string request = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::string reply;
      try {
        reply = probe_worker::answer(request, runner);
      } catch (const std::exception&) {
        return 1;
      }
      if (std::fputs(reply.c_str(), answers.get()) < 0 || std::fflush(answers.get()) != 0) return 1;
    }
    if (pending.size() > kLongestRequest) return 1;
    const ssize_t got = ::read(input, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 1;
    if (got == 0) return 0;
    pending.append(chunk, static_cast<std::size_t>(got));
  }
}

int runCodecProbeWorker() {
  const platform::UniqueFd answers(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!answers || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics of every session
  probe_memory::keepHeapReturnable();
  // The process is discarded whole, what the codec libraries keep of the
  // probes' sessions with it: it ends at once when its input closes, the
  // inspection done or the application gone in the middle of a probe.
  std::thread([] {
    pollfd input{STDIN_FILENO, 0, 0};
    while (::poll(&input, 1, -1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }).detach();
  MediaEngineProbeRunner runner;
  const int status = runCodecProbeWorker(STDIN_FILENO, answers.get(), runner);
  ::_exit(status);
}

}  // namespace zyl::host
