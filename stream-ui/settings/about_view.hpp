#pragma once
// The about and legal pages, and the about page's header card: the logo
// with 12 more above and below it, the version line and the maker's line
// (13, mist), centred 12 apart, padded 18 on a card of radius 16. Links
// open through openWebsiteAddress. Main thread only.
#include <memory>
#include <string>

#include "platform/launcher/application_workspace.hpp"
#include "stream-ui/look/card_frame.hpp"
#include "stream-ui/settings/rules/about_screens.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {

class ZYLLogo;
class ZYLTokenLabel;

class ZYLAboutHeaderCard : public ZYLCardFrame {
 public:
  explicit ZYLAboutHeaderCard(const ZYLAboutHeader& header, QWidget* parent = nullptr);

  ZYLLogo* logo() const { return logo_; }
  ZYLTokenLabel* versionLine() const { return version_; }
  // Null when the build has no maker's line.
  ZYLTokenLabel* makerLine() const { return maker_; }

 private:
  ZYLLogo* logo_;
  ZYLTokenLabel* version_;
  ZYLTokenLabel* maker_ = nullptr;
};

// The workspace opens the links (this session's desktop when none is given).
ZYLSettingsPageView* makeAboutPage(std::string version, std::shared_ptr<platform::MacApplicationWorkspace> workspace = nullptr,
                                   ZYLProductLinks links = ZYLProductLinks::configured());
ZYLSettingsPageView* makeLegalInfoPage(ZYLLegalInfo document,
                                       std::shared_ptr<platform::MacApplicationWorkspace> workspace = nullptr,
                                       ZYLProductLinks links = ZYLProductLinks::configured());

}  // namespace zyl::ui
