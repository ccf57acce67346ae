#pragma once
// What a call did, as a word a table can expect: "ok", "plain" (the
// empty-code error), "json" (the JSON library's own error) or the text of
// any other failure.
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/json.hpp"
#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet::capability::test {

inline std::string outcome(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    const bool plain = !error.authentication() && error.status() == 0 && error.code().empty();
    return plain ? "plain" : "error with fields";
  } catch (const platform::Json::exception&) {
    return "json";
  } catch (const std::exception& other) {
    return other.what();
  }
  return "ok";
}

}  // namespace zyl::internet::capability::test
