#include "smart-client/library/impl/descriptor_path.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/sysmacros.h>

#include <cinttypes>
#include <cstdio>
#include <memory>

namespace zyl::smart::impl {
namespace {

// Enough for every library the process could have loaded under such names.
constexpr int kAttempts = 64;

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Whether the file mapped at `address` is the one `file` describes.
bool mappedFrom(std::uintptr_t address, const struct stat& file) {
  const std::unique_ptr<std::FILE, CloseFile> maps(std::fopen("/proc/self/maps", "re"));
  if (!maps) return false;
  char line[4096];
  while (std::fgets(line, sizeof line, maps.get()) != nullptr) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::uintmax_t inode = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %*s %x:%x %ju", &start, &end, &major, &minor, &inode) != 5)
      continue;
    if (address < start || address >= end) continue;
    return makedev(major, minor) == file.st_dev && inode == file.st_ino;
  }
  return false;
}

// True when the loader, given `name`, would open the verified file: no
// object answers to the name, or the one that does is that file.
bool nameLeadsTo(const std::string& name, const struct stat& file) {
  void* const loaded = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (loaded == nullptr) return true;
  link_map* map = nullptr;
  const bool same = ::dlinfo(loaded, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr &&
                    mappedFrom(reinterpret_cast<std::uintptr_t>(map->l_ld), file);
  ::dlclose(loaded);
  return same;
}

}  // namespace

DescriptorPath::DescriptorPath(const platform::UniqueFd& verified) {
  struct stat file {};
  if (::fstat(verified.get(), &file) != 0) return;
  int fd = verified.get();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto candidate = "/proc/self/fd/" + std::to_string(fd);
    if (nameLeadsTo(candidate, file)) {
      path_ = std::move(candidate);
      return;
    }
    // Held open until the load is done, so the next number differs.
    duplicates_.emplace_back(::fcntl(verified.get(), F_DUPFD_CLOEXEC, 0));
    if (!duplicates_.back()) return;
    fd = duplicates_.back().get();
  }
}

}  // namespace zyl::smart::impl
