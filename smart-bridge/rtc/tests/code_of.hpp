#pragma once
// What a check did with one input, as a word a table can expect: "ok", the
// upper-case code it refused with, or "json" for the JSON library's own error.
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/json.hpp"

namespace zyl::internet::webrtc::test {

inline std::string code_of(const std::function<void()>& check) {
  try {
    check();
  } catch (const std::invalid_argument& refusal) {
    return refusal.what();
  } catch (const platform::Json::exception&) {
    return "json";
  }
  return "ok";
}

}  // namespace zyl::internet::webrtc::test
