/*
 * Builds the list rows and connection notices by moving the caller's values into members that stay
 * fixed. The one decision made here is localHost(), which filters a trusted device's stored record
 * by role and platform.
 */
#include "stream-ui/presentation/row_presentations.hpp"

#include <utility>

namespace zyl::ui {

// Delegates with an empty record, so a row built this way gets nothing from localHost().
ZYLTrustedDevicePresentation::ZYLTrustedDevicePresentation(std::string id, std::string name, std::string lastSeen)
    : ZYLTrustedDevicePresentation(std::move(id), std::move(name), std::move(lastSeen), std::nullopt) {}

ZYLTrustedDevicePresentation::ZYLTrustedDevicePresentation(std::string id, std::string name, std::string lastSeen,
                                                           std::optional<core::ZYLLocalTrustRecord> localPeer)
    : id_(std::move(id)), name_(std::move(name)), lastSeen_(std::move(lastSeen)), localPeer_(std::move(localPeer)) {}

std::optional<core::ZYLLocalTrustRecord> ZYLTrustedDevicePresentation::localHost() const {
  // The optional is tested first because reading through an empty one is undefined. The platform
  // match is exact, so "Android" gives nothing. The record is returned as a copy, which stays
  // valid after the row is gone.
  if (localPeer_ && localPeer_->localRole == core::ZYLLocalRole::player && localPeer_->platform == "android") {
    return localPeer_;
  }
  return std::nullopt;
}

ZYLControllerPresentation::ZYLControllerPresentation(std::string id, std::string name, std::string detail)
    : id_(std::move(id)), name_(std::move(name)), detail_(std::move(detail)) {}

// `hasArtwork` is stored as given and not derived from `artwork`, so it can be true while the
// bytes are still absent.
ZYLSteamGamePresentation::ZYLSteamGamePresentation(std::string id, std::string title, std::string detail,
                                                   bool hasArtwork, std::optional<std::vector<std::uint8_t>> artwork)
    : id_(std::move(id)),
      title_(std::move(title)),
      detail_(std::move(detail)),
      hasArtwork_(hasArtwork),
      artwork_(std::move(artwork)) {}

ZYLConnectionNotice::ZYLConnectionNotice(std::string id, ZYLConnectionNoticeKind kind, std::string title,
                                         std::string message)
    : id_(std::move(id)), kind_(kind), title_(std::move(title)), message_(std::move(message)) {}

}  // namespace zyl::ui
