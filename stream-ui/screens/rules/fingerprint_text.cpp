#include "stream-ui/screens/rules/fingerprint_text.hpp"

#include "platform/text.hpp"

namespace zyl::ui {

namespace {
constexpr std::size_t kGroupLength = 4;
}  // namespace

std::string formattedFingerprint(std::string_view fingerprint) {
  const std::string upper = platform::toUpper(fingerprint);
  std::string shown;
  std::string_view rest = upper;
  while (!rest.empty()) {
    const std::string group = platform::graphemePrefix(rest, kGroupLength);
    if (group.empty()) break;  // never loops on text the break rules cannot cut
    if (!shown.empty()) shown += ' ';
    shown += group;
    rest.remove_prefix(group.size());
  }
  return shown;
}

}  // namespace zyl::ui
