#pragma once
// A private temporary folder removed with everything in it, and a keychain
// folder inside one that the process's default keychain uses while it lives.
#include <filesystem>
#include <optional>
#include <string>

namespace zyl::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points $ZYL_KEYCHAIN_DIR at a fresh folder; restores it afterwards.
class TempKeychain {
 public:
  TempKeychain();
  ~TempKeychain();
  std::filesystem::path root() const { return folder_.path() / "keychain"; }

 private:
  TempFolder folder_;
  std::optional<std::string> previous_;
};

}  // namespace zyl::test
