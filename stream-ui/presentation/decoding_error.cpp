/*
 * Builds the what() text of a decoding failure: path {"a", "b"} gives "a.b: description", an empty
 * path the bare description.
 */
#include "stream-ui/presentation/decoding_error.hpp"

#include <utility>

namespace zyl::ui {
namespace {

std::string message(const ZYLCodingPath& codingPath, const std::string& description) {
  if (codingPath.empty()) return description;
  std::string path;
  for (const auto& key : codingPath) {
    if (!path.empty()) path += '.';
    path += key;
  }
  return path + ": " + description;
}

}  // namespace

// The base is initialised first, so message() reads both parameters before they are moved into the
// members.
ZYLDecodingError::ZYLDecodingError(Kind kind, ZYLCodingPath codingPath, std::string description)
    : std::runtime_error(message(codingPath, description)),
      kind_(kind),
      codingPath_(std::move(codingPath)),
      description_(std::move(description)) {}

}  // namespace zyl::ui
