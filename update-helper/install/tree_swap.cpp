#include "update-helper/install/tree_swap.hpp"

#include <unistd.h>

#include <string>
#include <system_error>
#include <utility>

#include "update-helper/application_check.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/install/installation_target.hpp"
#include "update-helper/native.hpp"

namespace zyl::updates {
namespace {

constexpr const char* kCopyTool = "/usr/bin/cp";

std::filesystem::path beside(const std::filesystem::path& target, const char* infix) {
  return target.parent_path() / (target.filename().native() + infix + std::to_string(::getpid()));
}

// The temporary copy, removed unless it became the target.
class TemporaryCopy {
 public:
  explicit TemporaryCopy(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryCopy() {
    std::error_code ignored;
    if (!placed_) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void placed() { placed_ = true; }

 private:
  std::filesystem::path path_;
  bool placed_ = false;
};

}  // namespace

void swapTree(const std::filesystem::path& application, const std::filesystem::path& target,
              std::string_view version) {
  const auto copyPath = beside(target, ".zyl-update-");
  const auto backup = beside(target, ".zyl-backup-");
  if (taken(copyPath) || taken(backup)) throw Failure("installation_target");

  TemporaryCopy copy(copyPath);
  if (native::run({kCopyTool, "-a", "--", native::utf8(application), native::utf8(copy.path())}) != 0 ||
      !apple_app(copy.path(), version))
    throw Failure("signature");

  std::filesystem::rename(target, backup);
  std::error_code moved;
  std::filesystem::rename(copy.path(), target, moved);
  if (moved) {
    std::error_code restored;
    std::filesystem::rename(backup, target, restored);
    if (restored)
      throw std::filesystem::filesystem_error("cannot put the installed tree back", backup, target, restored);
    throw std::filesystem::filesystem_error("cannot move the new tree into place", copy.path(), target, moved);
  }
  copy.placed();
  std::filesystem::remove_all(backup);
}

}  // namespace zyl::updates
