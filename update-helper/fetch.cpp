/*
 * Performs one HTTPS transfer with libcurl straight into a file. fetch() opens the target, sets
 * every option and runs the transfer, during which libcurl hands each piece of the body to
 * onBody(). The two share a Sink, which carries the descriptor and the byte limit in and the
 * reason for an abort out.
 */
#include "update-helper/fetch.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/unique_fd.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/update_build.hpp"

namespace zyl::updates {
namespace {

constexpr long kConnectSeconds = 15;

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// Borrows the descriptor, which fetch() owns and closes.
struct Sink {
  int fd = -1;
  std::uint64_t written = 0;
  std::uint64_t limit = 0;
  bool tooLarge = false;
  bool failed = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto& sink = *static_cast<Sink*>(context);
  // A piece that would cross the limit is dropped whole: with a limit of 256 and 200 bytes
  // written, a piece of 100 makes 300, and the file stays at 200.
  const std::size_t bytes = size * count;
  // libcurl checks its size limit only against an announced length; a
  // chunked body is cut off here.
  if (sink.written + bytes > sink.limit) {
    sink.tooLarge = true;
    return 0;  // a short count aborts the transfer
  }
  // write() may take fewer bytes than offered, so the loop goes on from where it stopped.
  std::size_t done = 0;
  while (done < bytes) {
    const auto count = ::write(sink.fd, data + done, bytes - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      sink.failed = true;
      return 0;
    }
    done += static_cast<std::size_t>(count);
  }
  sink.written += bytes;
  return bytes;
}

bool initialised() {
  // Runs once per process, on the first call. A failure is remembered too, and later fetches then
  // fail without another try.
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return done;
}

// curl_easy_setopt is variadic and converts nothing, so the argument must already have the type
// the option expects: hence 1L instead of 1, and the cast to curl_off_t.
template <typename Value>
bool set(CURL* easy, CURLoption option, Value value) {
  return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

}  // namespace

std::uint64_t fetch(const std::string& url, const std::filesystem::path& path, std::uint64_t maxBytes,
                    long maxSeconds) {
  // Truncates before the transfer starts, so a failed download has already destroyed the old
  // content. Callers should pass a name whose content may be lost, as commands.cpp does with its
  // .part files.
  const platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) throw Failure("network");  // as the download tool fails when it cannot write its output
  if (!initialised()) throw Failure("network");
  const std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) throw Failure("network");

  Sink sink{fd.get(), 0, maxBytes};
  const auto authority = testAuthorityFile();
  // The chain stops at the first option libcurl refuses, and no transfer starts with a setting
  // missing. CURLOPT_CAINFO is touched only when testAuthorityFile() names a file.
  const bool ready =
      set(easy.get(), CURLOPT_URL, url.c_str()) && set(easy.get(), CURLOPT_NOSIGNAL, 1L) &&
      set(easy.get(), CURLOPT_FAILONERROR, 1L) && set(easy.get(), CURLOPT_PROTOCOLS_STR, "https") &&
      set(easy.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https") &&
      // Redirects are taken up only to be refused: with none allowed, any
      // redirect fails the transfer.
      set(easy.get(), CURLOPT_FOLLOWLOCATION, 1L) && set(easy.get(), CURLOPT_MAXREDIRS, 0L) &&
      set(easy.get(), CURLOPT_CONNECTTIMEOUT, kConnectSeconds) && set(easy.get(), CURLOPT_TIMEOUT, maxSeconds) &&
      set(easy.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes)) &&
      set(easy.get(), CURLOPT_SSL_VERIFYPEER, 1L) && set(easy.get(), CURLOPT_SSL_VERIFYHOST, 2L) &&
      set(easy.get(), CURLOPT_WRITEFUNCTION, onBody) && set(easy.get(), CURLOPT_WRITEDATA, &sink) &&
      (!authority || set(easy.get(), CURLOPT_CAINFO, authority->c_str()));
  if (!ready) throw Failure("network");

  const auto result = curl_easy_perform(easy.get());
  // Looked at before the result: the aborted callback also makes curl_easy_perform fail, which
  // would otherwise be reported as "network".
  if (sink.tooLarge) throw Failure("download_size");
  if (result != CURLE_OK) throw Failure("network");
  struct stat attributes {};
  if (::fstat(fd.get(), &attributes) != 0) throw Failure("network");
  const auto size = static_cast<std::uint64_t>(attributes.st_size);
  if (size > maxBytes) throw Failure("download_size");
  return size;
}

}  // namespace zyl::updates
