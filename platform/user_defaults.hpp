#pragma once
// User defaults: one JSON object per domain, kept in
// <folder>/<domain>.json (the folder 0700, the file 0600).
//
// A UserDefaults is a cheap value. All values naming the same file share one
// in-memory copy, loaded from the file on first use (a missing or unreadable
// file reads as empty, and so does one in a folder, or a file, that another
// user owns or could write). set() and remove() change that copy at once and write
// the whole file through (temporary name, fsync, rename); a write that fails
// leaves the change in memory and marks the domain unsaved. synchronize()
// writes an unsaved domain again and reports whether the file now holds what
// memory holds. Every method may be called from any thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::platform {

class UserDefaults {
 public:
  // The application's own domain, which standard() opens.
  static constexpr std::string_view kStandardDomain = "com.zyl.stream";

  // $XDG_CONFIG_HOME/zyl-stream, else ~/.config/zyl-stream; read on each call.
  static std::filesystem::path defaultFolder();
  // The standard domain in defaultFolder().
  static UserDefaults standard();

  // `domain` is one file name: letters, digits, '.', '-' and '_', not
  // starting with '.'; anything else throws std::invalid_argument.
  explicit UserDefaults(std::string_view domain, const std::filesystem::path& folder = defaultFolder());

  // The stored value, whatever its type.
  std::optional<Json> object(std::string_view key) const;
  // The stored value when it has that type (an integer also reads as a real).
  std::optional<std::string> string(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> real(std::string_view key) const;

  // Throws JsonError, changing nothing, when the value holds text that is
  // not UTF-8.
  void set(std::string_view key, Json value);
  void remove(std::string_view key);
  // Puts back what object() returned earlier: sets it, or removes the key.
  void restore(std::string_view key, const std::optional<Json>& previous);

  // True when the file holds every change made so far.
  bool synchronize();

  const std::filesystem::path& file() const;

 private:
  struct Store;
  // One store per file while any UserDefaults holds it.
  static std::shared_ptr<Store> sharedStore(const std::filesystem::path& file);
  std::shared_ptr<Store> store_;
};

}  // namespace zyl::platform
