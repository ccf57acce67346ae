#pragma once
// An error of a named domain with an integer code and a description shown
// to the user, for services whose failures are reported that way, and the
// exception that carries one where such a failure ends an operation.
#include <exception>
#include <string>

namespace zyl::platform {

struct DomainError {
  std::string domain;
  int code = 0;
  std::string description;

  friend bool operator==(const DomainError&, const DomainError&) = default;
};

class DomainFailure : public std::exception {
 public:
  explicit DomainFailure(DomainError error) : error_(std::move(error)) {}
  const DomainError& error() const noexcept { return error_; }
  const char* what() const noexcept override { return error_.description.c_str(); }

 private:
  DomainError error_;
};

}  // namespace zyl::platform
