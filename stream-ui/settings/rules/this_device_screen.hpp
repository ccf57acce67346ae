#pragma once
// The screen about this device as a receiver: its name and network, the
// switch that makes new senders enter a connection code, and, while the
// switch is on, the code itself on a card. The switch's value is the
// screen's own, taken from the presentation once, at creation; a flip
// stores it first (so the card follows at once), then calls the action
// once. Name, network and code come from the presentation of each build.
// Hold it in a shared_ptr: the page's switch holds it weakly. Main thread
// only.
#include <functional>
#include <memory>
#include <string>

#include "stream-ui/presentation/dashboard_presentation.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

// What the code card shows; the code as the receiver service supplied it.
struct ZYLCodeCard {
  std::string heading;  // already upper-cased
  std::string code;
  std::string footnote;
};

// Makes the view of a code card (the toolkit draws the code boxes).
using ZYLCodeCardFactory = std::function<ZYLViewFactory(const ZYLCodeCard&)>;

class ZYLThisDeviceSettings : public std::enable_shared_from_this<ZYLThisDeviceSettings> {
 public:
  ZYLThisDeviceSettings(const ZYLDashboardPresentation& presentation, std::function<void(bool)> setRequiresConnectionCode);

  bool requiresCode() const { return requiresCode_; }

  // The page for the presentation the owner holds now.
  ZYLSettingsPageModel page(const ZYLDashboardPresentation& presentation, const ZYLCodeCardFactory& codeCardView);

  // The card of `presentation` in the current language.
  static ZYLCodeCard codeCard(const ZYLDashboardPresentation& presentation);

 private:
  std::function<void(bool)> setRequiresConnectionCode_;
  bool requiresCode_;
};

}  // namespace zyl::ui
