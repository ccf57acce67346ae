#include "stream-core/local/local_incoming_stream.hpp"

namespace zyl::core {

ZYLLocalIncomingStream::ZYLLocalIncomingStream(ZYLDiscoveredHost host, ZYLLocalTrustRecord peer,
                                               ZYLLocalFirstStream consent, ZYLLocalStreamSource source)
    : host_(std::move(host)), peer_(std::move(peer)), consent_(std::move(consent)), source_(std::move(source)) {}

bool ZYLLocalIncomingStream::isCurrent() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void ZYLLocalIncomingStream::close() {
  std::lock_guard lock(mutex_);
  current_ = false;
}

// prepare() lives with the pairing sequence it runs (local_pairing_requester.cpp).

}  // namespace zyl::core
