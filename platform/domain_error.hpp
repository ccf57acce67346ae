#pragma once
// An error of a named domain with an integer code and a description shown
// to the user, for services whose failures are reported that way.
#include <string>

namespace zyl::platform {

struct DomainError {
  std::string domain;
  int code = 0;
  std::string description;

  friend bool operator==(const DomainError&, const DomainError&) = default;
};

}  // namespace zyl::platform
