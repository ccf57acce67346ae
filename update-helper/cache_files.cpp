/*
 * Moves small text files between the cache folder and memory. Reading gathers blocks until end of
 * file or until the size bound is passed; writing fills a sibling temporary file and renames it
 * over the target. metadata() builds on the read and takes platform and architecture from
 * settings(), so the run settings must be in place before it is called.
 */
#include "update-helper/cache_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/key_value_text.hpp"
#include "update-helper/settings.hpp"

namespace zyl::updates {
namespace {

constexpr std::size_t kReadBlock = 4096;

}  // namespace

std::string read(const std::filesystem::path& path) {
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) throw Failure("cache_read");
  std::string content;
  char block[kReadBlock];
  for (;;) {
    const auto count = ::read(fd.get(), block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw Failure("cache_read");
    if (count == 0) return content;
    content.append(block, static_cast<std::size_t>(count));
    // Tested after the append, so the text may overshoot by up to one block before the throw:
    // 16384 bytes pass, 16385 fail.
    if (content.size() > kKeyValueLimit) throw Failure("metadata_size");
  }
}

void write(const std::filesystem::path& path, std::string_view text) {
  auto temporary = path;
  temporary += ".tmp";
  {
    platform::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) throw Failure("cache_write");
    while (!text.empty()) {
      const auto count = ::write(fd.get(), text.data(), text.size());
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) throw Failure("cache_write");
      text.remove_prefix(static_cast<std::size_t>(count));
    }
    // An older temporary file keeps its mode through O_TRUNC.
    (void)::fchmod(fd.get(), 0600);
    // Some file systems report a delayed write error only at close. release() gives up ownership
    // first, so the destructor doesn't close the descriptor a second time.
    if (::close(fd.release()) != 0) throw Failure("cache_write");
  }
  // Reached only after a complete write; a throw above leaves the old file in place.
  std::filesystem::rename(temporary, path);
}

Release metadata(const std::filesystem::path& path) {
  return release(read(path), settings().platform, settings().architecture);
}

}  // namespace zyl::updates
