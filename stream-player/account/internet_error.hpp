#pragma once
// The internet client's own failures: `authentication` when the client cannot
// act (not live, closed, not connected, an unusable device identity, a failed
// signature) and `response` when the engine's reply lacks the expected shape.
// A plain value; what() is the code word.
#include <exception>
#include <string_view>

namespace zyl::player {

class InternetError : public std::exception {
 public:
  enum class Case { authentication, response };

  static InternetError authentication() { return InternetError(Case::authentication); }
  static InternetError response() { return InternetError(Case::response); }

  Case kind() const { return kind_; }
  // "authentication" or "response".
  std::string_view code() const noexcept;
  const char* what() const noexcept override { return code().data(); }

  friend bool operator==(const InternetError& a, const InternetError& b) { return a.kind_ == b.kind_; }

 private:
  explicit InternetError(Case kind) : kind_(kind) {}
  Case kind_;
};

}  // namespace zyl::player
