#pragma once
// How the update helper fails: an exception carrying one lower-case
// snake-case error word ("metadata_format", "network", …), which the
// helper's entry records in state.tsv and prints. Errors of the file-system
// layer itself are not translated and arrive as std::filesystem_error.
#include <stdexcept>
#include <string>

namespace zyl::updates {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& word) : std::runtime_error(word) {}
  std::string word() const { return what(); }
};

}  // namespace zyl::updates
