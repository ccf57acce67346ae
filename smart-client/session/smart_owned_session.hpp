#pragma once
// A smart session of either kind (local or internet) as the host service
// keeps it under its lease: the WebRTC session that carries its media, and
// the two ways to end it. Both may be called from any thread, any number of
// times.
#include <memory>

#include "smart-client/session/smart_session.hpp"

namespace zyl::smart {

class ZYLSmartOwnedSession {
 public:
  virtual ~ZYLSmartOwnedSession() = default;

  // The WebRTC session, or null before it exists.
  virtual std::shared_ptr<ZYLSmartSession> mediaRuntime() const = 0;
  // From now on no late callback of the session takes effect.
  virtual void fenceEffects() = 0;
  virtual void close() = 0;
};

}  // namespace zyl::smart
