#pragma once
// What a check did, as a word a table can expect: "ok", "plain" (the
// empty-code internet::Error), "runtime" (a plain std::runtime_error), the
// upper-case code of a contract refusal, or "json" for the JSON library's own
// error.
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/json.hpp"
#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet::pilot::test {

inline std::string outcome(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    const bool plain = !error.authentication() && error.status() == 0 && error.code().empty();
    return plain ? "plain" : "error with fields";
  } catch (const platform::Json::exception&) {
    return "json";
  } catch (const std::invalid_argument& refusal) {
    return refusal.what();
  } catch (const std::runtime_error& error) {
    return std::string("runtime ") + error.what();
  }
  return "ok";
}

}  // namespace zyl::internet::pilot::test
