#include "stream-ui/settings/diagnostics_view.hpp"

#include "stream-ui/settings/rules/diagnostics_screen.hpp"
#include "stream-ui/settings/screen_page.hpp"

namespace zyl::ui {

ZYLSettingsPageView* makeDiagnosticsPage(std::shared_ptr<ZYLScreenInputs<ZYLDashboardPresentation>> inputs,
                                         std::function<void()> runDiagnostics) {
  return livePage(
      [inputs, runDiagnostics = std::move(runDiagnostics)] {
        return ZYLDiagnosticsView{inputs->current().diagnostics, runDiagnostics}.page();
      },
      inputs);
}

}  // namespace zyl::ui
