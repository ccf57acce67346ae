#pragma once
// The diagnostics screen as a page over its owner's presentation: each
// record the owner applies is drawn as it comes. Main thread only.
#include <functional>
#include <memory>

#include "stream-ui/presentation/dashboard_presentation.hpp"
#include "stream-ui/settings/rules/screen_inputs.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {

ZYLSettingsPageView* makeDiagnosticsPage(std::shared_ptr<ZYLScreenInputs<ZYLDashboardPresentation>> inputs,
                                         std::function<void()> runDiagnostics);

}  // namespace zyl::ui
