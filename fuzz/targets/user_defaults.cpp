// A defaults file as another program of the user's could leave it, read
// through the defaults of its domain (a folder on tmpfs for the whole run).
// A file that is no JSON object reads as empty; each value reads back as
// stored, and through each typed reader exactly when it has that type.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "fuzz/fuzz_target.hpp"
#include "fuzz/small_quarantine.hpp"
#include "platform/json.hpp"
#include "platform/unique_fd.hpp"
#include "platform/user_defaults.hpp"

namespace {

namespace fs = std::filesystem;
using zyl::platform::Json;
using zyl::platform::UserDefaults;

class Folder {
 public:
  Folder() {
    char pattern[] = "/dev/shm/zyl-fuzz-defaults-XXXXXX";
    ZYL_FUZZ_CHECK(::mkdtemp(pattern) != nullptr);
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write(const fs::path& file, zyl::fuzz::Input bytes) {
  zyl::platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  ZYL_FUZZ_CHECK(fd && ::write(fd.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
}

void checkValue(const UserDefaults& defaults, const std::string& key, const Json& value) {
  ZYL_FUZZ_CHECK(defaults.object(key) == value);
  ZYL_FUZZ_CHECK(defaults.string(key).has_value() == value.is_string());
  ZYL_FUZZ_CHECK(defaults.boolean(key).has_value() == value.is_boolean());
  ZYL_FUZZ_CHECK(defaults.real(key).has_value() == value.is_number());
  if (const auto real = defaults.real(key)) ZYL_FUZZ_CHECK(std::isfinite(*real));
  const auto integer = defaults.integer(key);
  if (integer) ZYL_FUZZ_CHECK(value.is_number_integer() && Json(*integer) == value);
  if (value.is_number_integer() && !integer) ZYL_FUZZ_CHECK(value.is_number_unsigned());
}

}  // namespace

ZYL_FUZZ_TARGET(user_defaults) {
  static const Folder folder;
  write(folder.path() / "fuzz.json", input);
  Json document;
  try {
    document = zyl::platform::parseJson(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
  } catch (const zyl::platform::JsonError&) {
  }
  if (!document.is_object()) document = Json::object();

  // Nothing else holds the domain, so these defaults read the file anew.
  const UserDefaults defaults("fuzz", folder.path());
  for (const auto& item : document.items()) checkValue(defaults, item.key(), item.value());
  ZYL_FUZZ_CHECK(!defaults.object("\x01 surely absent"));
}
