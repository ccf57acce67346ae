#pragma once
// The client's settings sheet in the host role: a window-modal dialog over
// a navigation stack whose root page, "Host Settings" / "Pengaturan Host"
// on the dark scheme, edits a working copy of the host configuration
// (codec, audio route, response mode; resolution and rate pass through),
// shows the current resolution and runtime response, offers the capture
// benchmark, applies the copy ("Apply Host settings": apply, then close)
// and ends with the general settings. "Cancel" (the bar's item), Escape and
// the window's close control only close it, dropping the copy. The copy is
// taken once, at creation; apply() brings the rest of the owner's new
// inputs but never the copy. The sheet deletes itself once closed. Main
// thread only.
#include <QDialog>
#include <QPointer>

#include <functional>

#include "stream-ui/presentation/device_presentation.hpp"
#include "stream-ui/presentation/host_configuration.hpp"
#include "stream-ui/screens/rules/host_configuration_copy.hpp"
#include "stream-ui/settings/general_settings.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

class QAbstractButton;

namespace zyl::ui {

class ZYLHostBenchmarkSection;
class ZYLNavigationStack;
class ZYLSettingsPageView;

struct ZYLHostConfigurationSheetInputs {
  ZYLHostSettingsPresentation initial;
  std::function<void(const ZYLHostConfiguration&)> apply;
  bool benchmarkEnabled;  // the device can run the benchmark at all
  std::function<void(std::function<void(ZYLFramePacing)>)> runBenchmark;
  bool editable;  // false while streaming or while the host starts
  ZYLGeneralSettings generalSettings;
  ZYLHostConfiguration configuration;  // the published one, copied at creation
};

class ZYLHostConfigurationSheet : public QDialog {
 public:
  explicit ZYLHostConfigurationSheet(ZYLHostConfigurationSheetInputs inputs, QWidget* parent = nullptr);
  ~ZYLHostConfigurationSheet() override;

  // Made over `parent`'s window and opened without blocking.
  static ZYLHostConfigurationSheet* present(QWidget* parent, ZYLHostConfigurationSheetInputs inputs);

  // The owner's new inputs; their configuration is ignored, the copy stays.
  void apply(ZYLHostConfigurationSheetInputs inputs);

  const ZYLHostConfiguration& workingCopy() const { return copy_.current(); }
  ZYLNavigationStack* stack() const { return stack_; }
  ZYLSettingsPageView* page() const { return page_; }
  QAbstractButton* cancelButton() const { return cancel_; }
  ZYLHostBenchmarkSection* benchmark() const;

  static constexpr QSize kSize{430, 780};

 private:
  ZYLSettingsPageModel pageModel();
  void observeGeneral();
  void redraw();
  void drawBenchmark();
  void applyTexts();

  ZYLHostConfigurationSheetInputs inputs_;
  ZYLHostConfigurationCopy copy_;
  ZYLGeneralSettings::Inputs::Subscription redrawOnGeneral_;
  ZYLSettingsPageView* page_;
  QAbstractButton* cancel_;
  ZYLNavigationStack* stack_;
  QPointer<ZYLHostBenchmarkSection> benchmark_;
};

}  // namespace zyl::ui
