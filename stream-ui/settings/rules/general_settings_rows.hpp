#pragma once
// The general section's rows as reusable groups: this device; language and
// diagnostics; help and about. Each row only opens a screen, which the
// caller makes; the notes are worked out at each build from the
// presentation and the stored language preference. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "stream-ui/presentation/dashboard_presentation.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

// The screens the rows push, made when a row is chosen.
struct ZYLGeneralDestinations {
  ZYLViewFactory thisDevice{};
  ZYLViewFactory language{};
  ZYLViewFactory diagnostics{};
  ZYLViewFactory help{};
  ZYLViewFactory about{};
};

// The stored preference's name: "Automatic" / "Otomatis" by the language
// rule, "English" and "Bahasa Indonesia" in both languages.
std::string generalLanguageNote();
// "ZYL Stream v" followed directly by the version.
std::string generalAboutNote(std::string_view version);

std::vector<settings::Item> generalDeviceRow(const ZYLDashboardPresentation& presentation,
                                             const ZYLGeneralDestinations& destinations);
std::vector<settings::Item> generalLanguageAndDiagnostics(const ZYLDashboardPresentation& presentation,
                                                          const ZYLGeneralDestinations& destinations);
std::vector<settings::Item> generalHelpAndAbout(const ZYLDashboardPresentation& presentation,
                                                const ZYLGeneralDestinations& destinations);
// "General" / "Umum": the three groups with a divider between every two rows.
settings::Section generalSection(const ZYLDashboardPresentation& presentation,
                                 const ZYLGeneralDestinations& destinations);

}  // namespace zyl::ui
