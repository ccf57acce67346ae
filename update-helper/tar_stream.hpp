#pragma once
// Reading a tar archive as it streams (what dpkg-deb --fsys-tarfile and
// --ctrl-tarfile write): the ustar and GNU headers, GNU long names and pax
// records for paths, link targets, sizes and owners. Nothing is written;
// each body is read or skipped by the caller. Every malformed header,
// unknown kind of record or early end fails with "package_mount".
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zyl::updates {

struct TarMember {
  enum class Kind { file, folder, link, other };
  std::string path;  // as written, "./" and a trailing "/" taken off; "" for the archive's root
  Kind kind = Kind::other;
  mode_t mode = 0;  // all of the header's mode bits, 07777
  std::uint64_t uid = 0;
  std::uint64_t gid = 0;
  std::uint64_t size = 0;  // of the body; only a file has one
  std::string target;      // a link's
};

class TarStream {
 public:
  // Reads through `source` (bytes into the buffer, 0 at the end).
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;
  explicit TarStream(Source source) : source_(std::move(source)) {}

  // The next member, its body (if any) skipped first when the caller did
  // not read it; nothing at the archive's end.
  std::optional<TarMember> next();
  // Up to `size` bytes of the current member's body; 0 once it is read.
  std::size_t body(char* buffer, std::size_t size);

 private:
  void fill(char* buffer, std::size_t size);
  void skipRest();
  std::string readSmallBody(std::uint64_t size);

  Source source_;
  std::uint64_t bodyLeft_ = 0;
  std::uint64_t padding_ = 0;
  bool ended_ = false;
};

}  // namespace zyl::updates
