#pragma once
// A bundle layout in a temporary folder that the process's platform::Bundle
// points at while it lives: lib/zyl-stream for the libraries with their
// signatures, share/zyl-stream/ZYLSmart for the manifests. Filled from the
// built doubles and their receipts. Single-threaded test code.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::smart::test {

enum class Library { webrtc, signaling };

class LibraryBundle {
 public:
  LibraryBundle();

  std::filesystem::path root() const { return folder_.path(); }
  std::filesystem::path library(Library which) const;
  std::filesystem::path manifest(Library which) const;

  // Copies a built double in under the library's name, with its signature
  // and the manifest the build wrote for it.
  void install(Library which, const std::filesystem::path& built);
  // The same with the manifest taken from `builtManifest`.
  void install(Library which, const std::filesystem::path& built, const std::filesystem::path& builtManifest);
  void installGoodPair();

  platform::Json readManifest(Library which) const;
  void writeManifest(Library which, const platform::Json& manifest) const;
  void writeManifestText(Library which, const std::string& text) const;

 private:
  zyl::test::TempFolder folder_;
  zyl::test::ScopedEnvironment root_;
};

// The failure word `action` throws as ZYLSmartError, or a description of
// what else happened.
std::string failureWord(const std::function<void()>& action);

// The lines of a text, each without its line feed.
std::vector<std::string> linesOf(const std::string& text);

void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string readFile(const std::filesystem::path& file);

}  // namespace zyl::smart::test
