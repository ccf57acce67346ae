#include "stream-player/extensions/extension_failure.hpp"

#include <utility>

namespace zyl::player {

ExtensionFailure ExtensionFailure::rejected(std::string code) {
  ExtensionFailure failure(Case::rejected);
  failure.code_ = std::move(code);
  return failure;
}

ExtensionFailure ExtensionFailure::unknownInput(std::uint64_t ownerEpoch, std::uint64_t sequence) {
  ExtensionFailure failure(Case::unknownInput);
  failure.ownerEpoch_ = ownerEpoch;
  failure.sequence_ = sequence;
  return failure;
}

ExtensionFailure ExtensionFailure::unavailable() { return ExtensionFailure(Case::unavailable); }
ExtensionFailure ExtensionFailure::unknown() { return ExtensionFailure(Case::unknown); }

const char* ExtensionFailure::what() const noexcept {
  switch (kind_) {
    case Case::rejected:
      return "extension request rejected";
    case Case::unknownInput:
      return "extension input outcome unknown";
    case Case::unavailable:
      return "extension channel unavailable";
    case Case::unknown:
      return "extension request outcome unknown";
  }
  return "extension failure";
}

}  // namespace zyl::player
