#pragma once
// The host role's text members, kept apart from the host role itself so
// that code without the window's toolkit can call them. The host role
// derives from this type, so ZYLHostRole::localizedCopy and the rest read as
// its own. All members are static and may be called from any thread except
// setLanguage (main thread).
#include <functional>
#include <string>
#include <string_view>

namespace zyl::host {

class ZYLHostRoleText {
 public:
  // HostLocalization::usesIndonesian().
  static bool usesIndonesian();
  // "auto", "id" or "en".
  static std::string language();
  // Accepts "auto", "id" or "en" only: selects it, saves the defaults and,
  // when that worked, calls `relabel` and returns true. When saving fails
  // the previous choice is selected again and the result is false.
  static bool setLanguage(std::string_view value, const std::function<void()>& relabel = {});
  // The current language's text of a catalog key, or of a row found by one
  // of its two texts; anything else comes back unchanged. Backslash-n stays
  // as stored.
  static std::string localizedCopy(std::string_view keyOrText);

 protected:
  ZYLHostRoleText() = default;
};

}  // namespace zyl::host
