#pragma once
// The general section and its row groups (this device; language and
// diagnostics; help and about), which the settings root and the host sheet
// also place one by one. The rows push the screens made from the owner's
// presentation; every page pushed from here, and every owner page that
// observes, builds itself again on each apply() and after a new language is
// chosen. Copies share the same inputs. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/launcher/application_workspace.hpp"
#include "stream-ui/presentation/dashboard_presentation.hpp"
#include "stream-ui/settings/rules/page_model.hpp"
#include "stream-ui/settings/rules/product_links.hpp"
#include "stream-ui/settings/rules/screen_inputs.hpp"

namespace zyl::ui {

class ZYLGeneralSettings {
 public:
  using Inputs = ZYLScreenInputs<ZYLDashboardPresentation>;

  ZYLGeneralSettings(ZYLDashboardPresentation presentation, std::function<void()> runDiagnostics,
                     std::function<void(bool)> setRequiresConnectionCode,
                     std::shared_ptr<platform::MacApplicationWorkspace> workspace = nullptr,
                     ZYLProductLinks links = ZYLProductLinks::configured());

  const ZYLDashboardPresentation& presentation() const { return shared_->inputs->current(); }
  // The owner's new presentation: the pages built from it follow.
  void apply(ZYLDashboardPresentation presentation);
  // For the owner's own page, told on every apply and language choice.
  [[nodiscard]] Inputs::Subscription observe(std::function<void()> redraw);

  std::vector<settings::Item> deviceRow() const;
  std::vector<settings::Item> languageAndDiagnostics() const;
  std::vector<settings::Item> helpAndAbout() const;
  // "General" / "Umum", a divider between every two rows.
  settings::Section body() const;

 private:
  struct Shared {
    std::shared_ptr<Inputs> inputs;
    std::function<void()> runDiagnostics;
    std::function<void(bool)> setRequiresConnectionCode;
    std::shared_ptr<platform::MacApplicationWorkspace> workspace;
    ZYLProductLinks links;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace zyl::ui
