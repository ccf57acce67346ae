#include "smart-client/library/impl/descriptor_path.hpp"

#include <fcntl.h>
#include <link.h>

#include <cstring>

namespace zyl::smart::impl {
namespace {

// Enough for every library the process could have loaded under such names.
constexpr int kAttempts = 64;

bool nameLoaded(const std::string& path) {
  auto visit = [](dl_phdr_info* info, std::size_t, void* wanted) {
    const auto* name = static_cast<const std::string*>(wanted);
    return info->dlpi_name != nullptr && *name == info->dlpi_name ? 1 : 0;
  };
  return ::dl_iterate_phdr(visit, const_cast<std::string*>(&path)) != 0;
}

}  // namespace

DescriptorPath::DescriptorPath(const platform::UniqueFd& verified) {
  int fd = verified.get();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto candidate = "/proc/self/fd/" + std::to_string(fd);
    if (!nameLoaded(candidate)) {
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
