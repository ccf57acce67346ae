/*
 * Creates a uniquely named folder under $TMPDIR, or /tmp when that is unset or empty, and deletes
 * it on destruction.
 */
#include "tests/support/temp_folder.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace zyl::test {

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zyl-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TempKeychain::TempKeychain() {
  if (const char* current = std::getenv("ZYL_KEYCHAIN_DIR")) previous_ = current;
  ::setenv("ZYL_KEYCHAIN_DIR", root().c_str(), 1);
}

TempKeychain::~TempKeychain() {
  // Runs before folder_ is destroyed, so the variable never names a deleted folder.
  if (previous_) ::setenv("ZYL_KEYCHAIN_DIR", previous_->c_str(), 1);
  else ::unsetenv("ZYL_KEYCHAIN_DIR");
}

}  // namespace zyl::test
