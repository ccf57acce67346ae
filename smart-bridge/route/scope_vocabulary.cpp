#include "smart-bridge/route/scope_vocabulary.hpp"

#include <set>
#include <stdexcept>
#include <string>

#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet::pilot {

using platform::Json;

namespace {

// Not the backend error: callers tell a malformed list from a refused grant.
[[noreturn]] void malformed() { throw std::runtime_error("internet_backend"); }

}  // namespace

std::uint16_t scope_mask(const Json& list, bool windows_sign_in) {
  if (!list.is_array()) throw Error(false);
  std::set<std::string> named;
  for (const Json& element : list) {
    if (!element.is_string() || !named.insert(element.get<std::string>()).second) malformed();
  }
  const std::uint16_t mask = named.contains("input") ? kInputScope : 0;
  const Json canonical = scopes(mask, windows_sign_in);
  if (named != std::set<std::string>(canonical.begin(), canonical.end())) malformed();
  return mask;
}

Json scopes(std::uint16_t mask, bool windows_sign_in) {
  if (windows_sign_in) {
    if (mask != kInputScope) throw Error(false);
    return Json::array({"input", "screen"});
  }
  if (mask == 0) return Json::array({"audio", "screen"});
  if (mask == kInputScope) return Json::array({"audio", "input", "screen"});
  throw Error(false);
}

}  // namespace zyl::internet::pilot
