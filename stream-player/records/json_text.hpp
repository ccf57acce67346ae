#pragma once
// The coordinator's one way of reading a text member of an engine record.
#include <string>

#include "platform/json.hpp"

namespace zyl::player {

// The text under `key` when `object` is an object holding a String there.
inline const std::string* textAt(const platform::Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

}  // namespace zyl::player
