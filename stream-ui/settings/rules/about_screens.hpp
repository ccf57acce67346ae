#pragma once
// The about page (the header card with the version and the maker's line,
// the website row, the three legal rows) and the page of one legal
// document, which opens its current version on the website. Links go
// through the `open` action given, which opens only addresses under the
// website. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stream-ui/settings/rules/page_model.hpp"
#include "stream-ui/settings/rules/product_links.hpp"

namespace zyl::ui {

// What the about page's header card shows under the logo.
struct ZYLAboutHeader {
  std::string versionLine;
  std::optional<std::string> makerLine;  // none when the build has none
};

struct ZYLLegalInfo {
  std::string title;
  std::string path;
  std::string summary;
  std::string symbol;  // of the about page's row

  // The three documents, texts in the current language, in the about
  // page's order.
  static std::vector<ZYLLegalInfo> documents();

  ZYLSettingsPageModel page(const ZYLProductLinks& links, std::function<void(const std::string&)> open) const;
};

using ZYLAboutHeaderFactory = std::function<ZYLViewFactory(const ZYLAboutHeader&)>;
using ZYLLegalInfoFactory = std::function<ZYLViewFactory(const ZYLLegalInfo&)>;

struct ZYLAboutView {
  std::string version;

  ZYLAboutHeader header(const ZYLProductLinks& links) const;
  ZYLSettingsPageModel page(const ZYLProductLinks& links, const ZYLAboutHeaderFactory& headerView,
                            const ZYLLegalInfoFactory& legalView, std::function<void(const std::string&)> open) const;
};

}  // namespace zyl::ui
