#pragma once
// One pending local request as the user interface shows it, with the
// callback that applies the user's decision. A value, copied between
// threads; `id` identifies it in lists of reviews.
#include <functional>
#include <future>
#include <optional>
#include <string>

namespace zyl::core {

struct ZYLLocalPairingReview {
  // Applies the decision (true accepts, false declines) asynchronously and
  // may be called from any thread, also from inside the callback that handed
  // the review out: the decision is queued, never run on the caller's stack.
  // The future fails with the decision's error (for example
  // ZYLSecurityError::staleAuthorization once the receiver is gone); never
  // wait for it inside a receiver callback.
  using Decide = std::function<std::future<void>(bool accepted)>;

  std::string id;           // the pending request at the receiver
  std::string name;         // the requesting device's label
  std::string fingerprint;  // the requesting device's certificate fingerprint
  std::optional<std::string> sourceName;  // the offered source, for stream requests
  bool streaming = false;   // asks for a stream, not only a pair
  Decide decide;
};

}  // namespace zyl::core
