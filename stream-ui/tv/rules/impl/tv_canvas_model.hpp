#pragma once
// What the television canvas shows, free of any toolkit: the feature text
// pairs, the header line, the host panel (cards, scroll hint, refresh
// button, empty state) and the usage guide's steps. Texts are resolved in
// the language current at the call; nothing is cached.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "stream-ui/look/rules/design.hpp"
#include "stream-ui/presentation/dashboard_presentation.hpp"

namespace zyl::ui {

struct ZYLTVPromotion {
  std::string title;
  std::string body;
  friend bool operator==(const ZYLTVPromotion&, const ZYLTVPromotion&) = default;
};

// The five pairs of one language, in their order.
std::vector<ZYLTVPromotion> tvPromotions(bool indonesian);
// The pair at `index` modulo the list's length, in the current language.
ZYLTVPromotion currentPromotion(std::size_t index);

// The Host's download site (the build setting ZYL_CLIENT_DOWNLOAD_SITE).
std::string tvDownloadSite();
// "Download Host for Windows, macOS, or Linux from <site>." or its Indonesian form.
std::string tvDownloadLine();
// The network label, " • v" and the version.
std::string tvHeaderLine(const ZYLDashboardPresentation& presentation);

struct ZYLTVCardModel {
  ZYLDevicePresentation device;
  bool selected = false;
  friend bool operator==(const ZYLTVCardModel&, const ZYLTVCardModel&) = default;
};

struct ZYLTVEmptyState {
  bool spinner = false;  // the large gold spinner (while searching)
  std::string title;
  ZYLColor titleColor;
  std::optional<std::string> download;  // the download line, when not searching
  friend bool operator==(const ZYLTVEmptyState&, const ZYLTVEmptyState&) = default;
};

struct ZYLTVHostPanelModel {
  std::vector<ZYLTVCardModel> cards;
  bool scrollHint = false;
  bool refreshEnabled = true;
  bool refreshSpinner = false;  // an ink spinner in place of "arrow.clockwise"
  std::optional<ZYLTVEmptyState> empty;  // only when there are no devices
  friend bool operator==(const ZYLTVHostPanelModel&, const ZYLTVHostPanelModel&) = default;
};

ZYLTVHostPanelModel hostPanelModel(const ZYLDashboardPresentation& presentation);

// The mark on a host card's tile: an image resource, or a symbol.
struct ZYLTVPlatformMark {
  std::string name;
  bool symbol = false;
  friend bool operator==(const ZYLTVPlatformMark&, const ZYLTVPlatformMark&) = default;
};
ZYLTVPlatformMark tvPlatformMark(ZYLDevicePlatform platform);

struct ZYLTVStepText {
  std::string number;
  std::string title;
  std::string detail;
  friend bool operator==(const ZYLTVStepText&, const ZYLTVStepText&) = default;
};
// The usage guide's three steps.
std::vector<ZYLTVStepText> tvSteps();

}  // namespace zyl::ui
