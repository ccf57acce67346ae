#include "stream-ui/settings/rules/general_settings_rows.hpp"

#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/language_preference.hpp"

namespace zyl::ui {

using namespace settings;

std::string generalLanguageNote() { return ZYLLanguagePreference::current().displayName(); }

std::string generalAboutNote(std::string_view version) { return "ZYL Stream v" + std::string(version); }

std::vector<Item> generalDeviceRow(const ZYLDashboardPresentation& presentation,
                                   const ZYLGeneralDestinations& destinations) {
  return {NavigationRow{"this-device", ZYLCopy::thisDevice(), presentation.deviceName, "iphone",
                        destinations.thisDevice}};
}

std::vector<Item> generalLanguageAndDiagnostics(const ZYLDashboardPresentation& presentation,
                                                const ZYLGeneralDestinations& destinations) {
  return {NavigationRow{"language", ZYLCopy::language(), generalLanguageNote(), "globe", destinations.language},
          Divider{"divider/language"},
          NavigationRow{"diagnostics", ZYLCopy::diagnostics(), presentation.networkLabel, "waveform.path.ecg",
                        destinations.diagnostics}};
}

std::vector<Item> generalHelpAndAbout(const ZYLDashboardPresentation& presentation,
                                      const ZYLGeneralDestinations& destinations) {
  return {NavigationRow{"help", ZYLCopy::help(), std::nullopt, "questionmark.circle", destinations.help},
          Divider{"divider/help"},
          NavigationRow{"about", ZYLCopy::about(), generalAboutNote(presentation.version), "info.circle",
                        destinations.about}};
}

Section generalSection(const ZYLDashboardPresentation& presentation, const ZYLGeneralDestinations& destinations) {
  Section section{"general", ZYLCopy::text("General", "Umum"), generalDeviceRow(presentation, destinations)};
  section.items.push_back(Divider{"divider/device"});
  for (auto& item : generalLanguageAndDiagnostics(presentation, destinations)) section.items.push_back(std::move(item));
  section.items.push_back(Divider{"divider/diagnostics"});
  for (auto& item : generalHelpAndAbout(presentation, destinations)) section.items.push_back(std::move(item));
  return section;
}

}  // namespace zyl::ui
