/*
 * Describes the about page and the legal document pages as plain models, without creating any
 * widgets. The document list feeds the about page's rows, and the factories passed in decide which
 * view each row or header leads to. Pages hold copies of the addresses and of the open action, so
 * their buttons do not depend on the links object after it is gone.
 */
#include "stream-ui/settings/rules/about_screens.hpp"

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

using namespace settings;

// Texts are chosen on each call, so a list made before a language change keeps the old words. The
// path serves both the web address and the row ids, as in "legal/privacy".
std::vector<ZYLLegalInfo> ZYLLegalInfo::documents() {
  return {
      {ZYLCopy::text("Privacy", "Privasi"), "privacy",
       ZYLCopy::text("Read how ZYL Stream handles local streaming, pairing, diagnostics, and service data.",
                     "Baca cara ZYL Stream menangani streaming lokal, pairing, diagnostik, dan data layanan."),
       "hand.raised"},
      {ZYLCopy::text("Terms", "Ketentuan"), "terms",
       ZYLCopy::text("Read the current terms for using ZYL Stream and connected devices.",
                     "Baca ketentuan terbaru penggunaan ZYL Stream dan perangkat yang terhubung."),
       "doc.text"},
      {ZYLCopy::text("Third-party notices", "Pemberitahuan pihak ketiga"), "third-party-software",
       ZYLCopy::text("Review software licenses, attributions, source links, and trademark notices.",
                     "Tinjau lisensi software, atribusi, tautan sumber, dan pemberitahuan merek dagang."),
       "doc.text"},
  };
}

ZYLSettingsPageModel ZYLLegalInfo::page(const ZYLProductLinks& links,
                                        std::function<void(const std::string&)> open) const {
  // Worked out now and captured by value, since the button may be pressed long after links has
  // gone.
  const std::string address = links.documentAddress(path);
  return {title,
          {EmptyState{"document", "doc.text", ZYLCopy::text("Current " + title, title + " terbaru"), summary},
           PrimaryButton{"open", ZYLCopy::text("Open current document", "Buka dokumen terbaru"), "arrow.up.right", true,
                         [open = std::move(open), address] {
                           if (open) open(address);
                         }}}};
}

ZYLAboutHeader ZYLAboutView::header(const ZYLProductLinks& links) const {
  ZYLAboutHeader header{ZYLCopy::text("Version", "Versi") + " " + version, std::nullopt};
  // An empty line becomes no value, so the header view needs to test for one case only.
  if (!links.makerLine.empty()) header.makerLine = links.makerLine;
  return header;
}

ZYLSettingsPageModel ZYLAboutView::page(const ZYLProductLinks& links, const ZYLAboutHeaderFactory& headerView,
                                        const ZYLLegalInfoFactory& legalView,
                                        std::function<void(const std::string&)> open) const {
  RowLabel website{"website", "Website", links.websiteHost(), "safari", std::nullopt, std::string("arrow.up.right")};
  website.action = [open, address = links.website] {
    if (open) open(address);
  };
  Section rows{"links", std::nullopt, {std::move(website)}};
  // The website row is already in place, so a divider goes before each document and none ends the
  // section.
  for (auto& document : ZYLLegalInfo::documents()) {
    rows.items.push_back(Divider{"divider/" + document.path});
    rows.items.push_back(NavigationRow{"legal/" + document.path, document.title, std::nullopt, document.symbol,
                                       legalView ? legalView(document) : ZYLViewFactory{}});
  }
  // Made once, so the key below and the view are built from the same lines.
  const ZYLAboutHeader head = header(links);
  // Keyed by what it shows, so a new language or version makes it again.
  return {ZYLCopy::text("About & Legal", "Tentang & Legal"),
          {Custom{"header\n" + head.versionLine + "\n" + head.makerLine.value_or(""),
                  headerView ? headerView(head) : ZYLViewFactory{}},
           std::move(rows)}};
}

}  // namespace zyl::ui
