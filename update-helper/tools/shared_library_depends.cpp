/*
 * Collects the ELF files of a tree, hands them to dpkg-shlibdeps in one run and cuts the
 * dependency list out of its output. The tool runs in a temporary folder holding a minimal
 * debian/control, which is removed again before the result is judged.
 */
#include "update-helper/tools/shared_library_depends.hpp"

#include <fstream>
#include <set>
#include <stdexcept>
#include <vector>

#include <unistd.h>

#include "update-helper/native.hpp"

namespace zyl::updates::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSubstitution = "shlibs:Depends=";

// A file shorter than four bytes fails the read and counts as no ELF file.
bool elf(const fs::path& file) {
  char magic[4] = {};
  std::ifstream in(file, std::ios::binary);
  // The literal is split because E is a hexadecimal digit and would otherwise become part of the
  // \x7f escape.
  return in.read(magic, sizeof magic) && std::string_view(magic, sizeof magic) == "\x7f" "ELF";
}

}  // namespace

std::string sharedLibraryDepends(const fs::path& tree) {
  std::vector<std::string> files;
  std::set<std::string> folders;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    // Links are ruled out first, as is_regular_file follows them and a library would be passed
    // once more for each link to it.
    if (entry.is_symlink() || !entry.is_regular_file() || !elf(entry.path())) continue;
    files.push_back(entry.path().string());
    folders.insert(entry.path().parent_path().string());
  }
  if (files.empty()) return {};
  // dpkg-shlibdeps reads the package's name from debian/control of the
  // folder it runs in.
  const auto work = fs::temp_directory_path() / ("zyl-shlibdeps-" + std::to_string(::getpid()));
  // A process with the same id may have left this folder behind.
  fs::remove_all(work);
  fs::create_directories(work / "debian");
  std::ofstream(work / "debian/control") << "Source: zyl-stream\n\nPackage: zyl-stream\nArchitecture: amd64\n";
  std::vector<std::string> command = {"/usr/bin/env", "-C", work.string(), "/usr/bin/dpkg-shlibdeps", "-O",
                                      "--warnings=0"};
  // Lets the tool find libraries the tree brings along; the set names each folder once.
  for (const auto& folder : folders) command.push_back("-l" + folder);
  command.insert(command.end(), files.begin(), files.end());
  std::string report;
  const int status = native::run(command, &report);
  fs::remove_all(work);
  const auto start = report.find(kSubstitution);
  if (status != 0 || start == std::string::npos) throw std::runtime_error("dpkg-shlibdeps failed: " + report);
  // "shlibs:Depends=libc6, zlib1g\n" yields "libc6, zlib1g"; without a newline the rest of the
  // report is taken.
  const auto end = report.find('\n', start);
  const auto value = start + kSubstitution.size();
  return report.substr(value, end == std::string::npos ? end : end - value);
}

}  // namespace zyl::updates::tools
