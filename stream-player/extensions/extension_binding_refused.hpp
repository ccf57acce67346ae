#pragma once
// The host ended an extension channel in answer to its binding, without a
// reply: the way a host says it will not bind the channel to the session
// (it never says why). Thrown by the channel's opening; `cause` is the
// transport's own failure. A plain value.
#include <exception>
#include <utility>

namespace zyl::player {

class ExtensionBindingRefused : public std::exception {
 public:
  explicit ExtensionBindingRefused(std::exception_ptr cause) : cause_(std::move(cause)) {}
  const std::exception_ptr& cause() const { return cause_; }
  const char* what() const noexcept override { return "extension binding refused by the host"; }

 private:
  std::exception_ptr cause_;
};

}  // namespace zyl::player
