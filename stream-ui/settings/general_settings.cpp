#include "stream-ui/settings/general_settings.hpp"

#include "stream-ui/settings/about_view.hpp"
#include "stream-ui/settings/diagnostics_view.hpp"
#include "stream-ui/settings/help_view.hpp"
#include "stream-ui/settings/language_settings_view.hpp"
#include "stream-ui/settings/rules/general_settings_rows.hpp"
#include "stream-ui/settings/this_device_view.hpp"
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {
namespace {

// Each screen is made from the inputs current when its row is chosen.
template <typename Shared>
ZYLGeneralDestinations destinationsOf(const std::shared_ptr<Shared>& shared) {
  return {
      widgetFactory([shared] { return makeThisDevicePage(shared->inputs, shared->setRequiresConnectionCode); }),
      widgetFactory([shared] {
        // A new language reaches every page built from these inputs.
        return makeLanguageSettingsPage([inputs = std::weak_ptr(shared->inputs)] {
          if (auto live = inputs.lock()) live->apply(live->current());
        });
      }),
      widgetFactory([shared] { return makeDiagnosticsPage(shared->inputs, shared->runDiagnostics); }),
      widgetFactory([] { return makeHelpPage(); }),
      widgetFactory([shared] {
        return makeAboutPage(shared->inputs->current().version, shared->workspace, shared->links);
      }),
  };
}

}  // namespace

ZYLGeneralSettings::ZYLGeneralSettings(ZYLDashboardPresentation presentation, std::function<void()> runDiagnostics,
                                       std::function<void(bool)> setRequiresConnectionCode,
                                       std::shared_ptr<platform::MacApplicationWorkspace> workspace,
                                       ZYLProductLinks links)
    : shared_(std::make_shared<Shared>(Shared{std::make_shared<Inputs>(std::move(presentation)),
                                              std::move(runDiagnostics), std::move(setRequiresConnectionCode),
                                              std::move(workspace), std::move(links)})) {}

void ZYLGeneralSettings::apply(ZYLDashboardPresentation presentation) { shared_->inputs->apply(std::move(presentation)); }

ZYLGeneralSettings::Inputs::Subscription ZYLGeneralSettings::observe(std::function<void()> redraw) {
  return shared_->inputs->observe(std::move(redraw));
}

std::vector<settings::Item> ZYLGeneralSettings::deviceRow() const {
  return generalDeviceRow(presentation(), destinationsOf(shared_));
}

std::vector<settings::Item> ZYLGeneralSettings::languageAndDiagnostics() const {
  return generalLanguageAndDiagnostics(presentation(), destinationsOf(shared_));
}

std::vector<settings::Item> ZYLGeneralSettings::helpAndAbout() const {
  return generalHelpAndAbout(presentation(), destinationsOf(shared_));
}

settings::Section ZYLGeneralSettings::body() const { return generalSection(presentation(), destinationsOf(shared_)); }

}  // namespace zyl::ui
