/*
 * Puts together the about page, its header card and the legal pages. Each page is given a function
 * that produces its content, and the about page's function passes on factories for the header card
 * and for the legal pages it leads to. The workspace and links travel through these closures by
 * value, so links on the about page and on the legal pages open the same way.
 */
#include "stream-ui/settings/about_view.hpp"

#include <QVBoxLayout>

#include "stream-ui/look/logo.hpp"
#include "stream-ui/settings/token_label.hpp"
#include "stream-ui/settings/website_opener.hpp"
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {
namespace {

ZYLTokenLabel* centredLine(const std::string& text, QWidget* parent) {
  auto* label = new ZYLTokenLabel(13, ZYLFontWeight::regular, ZYLDesign::mist, parent);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setShownText(text);
  return label;
}

// The returned function shares ownership of the workspace and has its own copy of the links, so it
// stays usable after the caller's arguments are gone.
std::function<void(const std::string&)> opener(std::shared_ptr<platform::MacApplicationWorkspace> workspace,
                                               const ZYLProductLinks& links) {
  return [workspace = std::move(workspace), links](const std::string& url) { openWebsiteAddress(workspace, links, url); };
}

}  // namespace

ZYLAboutHeaderCard::ZYLAboutHeaderCard(const ZYLAboutHeader& header, QWidget* parent) : ZYLCardFrame(16, parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 18);
  layout->setSpacing(12);
  // Comes on top of the margin, so the logo starts 18 + 12 = 30 below the card's top edge.
  layout->addSpacing(12);
  logo_ = new ZYLLogo(false, this);
  layout->addWidget(logo_, 0, Qt::AlignHCenter);
  layout->addSpacing(12);
  version_ = centredLine(header.versionLine, this);
  layout->addWidget(version_);
  // Without a maker's line no label is created and maker_ stays null, so the card ends at the
  // version.
  if (header.makerLine) {
    maker_ = centredLine(*header.makerLine, this);
    layout->addWidget(maker_);
  }
}

ZYLSettingsPageView* makeLegalInfoPage(ZYLLegalInfo document, std::shared_ptr<platform::MacApplicationWorkspace> workspace,
                                       ZYLProductLinks links) {
  // The workspace is copied here, not moved, because the page below needs it too.
  auto open = opener(workspace, links);
  return new ZYLSettingsPageView([document = std::move(document), links, open] { return document.page(links, open); },
                                 workspace);
}

ZYLSettingsPageView* makeAboutPage(std::string version, std::shared_ptr<platform::MacApplicationWorkspace> workspace,
                                   ZYLProductLinks links) {
  auto open = opener(workspace, links);
  return new ZYLSettingsPageView(
      [about = ZYLAboutView{std::move(version)}, workspace, links, open] {
        return about.page(
            links,
            [](const ZYLAboutHeader& header) {
              // Captures the header by value, since the reference is good for this call alone and
              // the factory may run later.
              return widgetFactory([header] { return new ZYLAboutHeaderCard(header); });
            },
            [workspace, links](const ZYLLegalInfo& document) {
              // Copies the document for the same reason. The legal page is built when the factory
              // runs, not along with the about page.
              return widgetFactory([document, workspace, links] { return makeLegalInfoPage(document, workspace, links); });
            },
            open);
      },
      workspace);
}

}  // namespace zyl::ui
