#pragma once
// What a reader did with one input, as a word a table can expect: "ok",
// "plain" (the empty-code Error), "authentication", "json" (the JSON
// library's own error) or "other: <what>".
#include <functional>
#include <string>

#include "platform/json.hpp"
#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet::test {

inline std::string outcome(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    if (error.status() != 0 || error.retry_after() != 0 || !error.code().empty()) return "error with fields";
    return error.authentication() ? "authentication" : "plain";
  } catch (const platform::Json::exception&) {
    return "json";
  } catch (const std::exception& other) {
    return std::string("other: ") + other.what();
  }
  return "ok";
}

}  // namespace zyl::internet::test
