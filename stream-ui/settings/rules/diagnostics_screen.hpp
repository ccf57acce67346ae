#pragma once
// The diagnostics screen: the five findings of the latest record in two
// sections, the button that starts a run, and one piece of advice. It starts
// nothing when shown and polls nothing; the owner replaces the record as a
// run goes on and the page is built again from each. Main thread only.
#include <functional>
#include <string>

#include "stream-ui/presentation/diagnostic_presentation.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

struct ZYLDiagnosticsView {
  ZYLDiagnosticPresentation diagnostics;
  std::function<void()> runDiagnostics;

  ZYLSettingsPageModel page() const;

  // One finding: the value as the note, never hidden, even when empty.
  static settings::RowLabel diagnostic(std::string title, std::string value, std::string symbol);
};

}  // namespace zyl::ui
