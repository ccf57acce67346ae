#pragma once
// The sheet in which the user chooses how to start a session on a host:
// its own navigation stack in the dark scheme with a page titled with the
// host's name, the "Launch mode" / "Mode peluncuran" section (the desktop
// row, a divider, the Steam row) and the footnote; Cancel sits in the bar.
// The desktop row calls launch(desktop, none), then dismisses; the Steam
// row (open only for a host that reports Steam, else at half opacity)
// pushes the library in the sheet's stack, whose tile calls launch(steam,
// game) and dismisses the whole sheet; Cancel only dismisses. It starts
// nothing itself. apply() takes the host and games the owner publishes
// next, the library following them. Main thread only.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "stream-ui/presentation/device_presentation.hpp"
#include "stream-ui/presentation/row_presentations.hpp"
#include "stream-ui/presentation/settings_enumerations.hpp"

class QAbstractButton;

namespace zyl::ui {

class ZYLNavigationStack;
class ZYLSettingsPageView;
class ZYLSettingsRowLabel;
class ZYLSteamLibraryView;

class ZYLLaunchModeSheet : public QWidget {
 public:
  using LoadArtwork = std::function<void(const ZYLSteamGamePresentation&)>;
  using Launch = std::function<void(ZYLLaunchMode, const std::optional<ZYLSteamGamePresentation>&)>;

  ZYLLaunchModeSheet(ZYLDevicePresentation device, std::vector<ZYLSteamGamePresentation> games,
                     LoadArtwork loadArtwork, Launch launch, QWidget* parent = nullptr);
  ~ZYLLaunchModeSheet() override;

  void apply(ZYLDevicePresentation device, std::vector<ZYLSteamGamePresentation> games);
  // What closes the sheet: the dialog around it hands it in.
  void setDismiss(std::function<void()> dismiss) { dismiss_ = std::move(dismiss); }

  ZYLNavigationStack* stack() const { return stack_; }
  ZYLSettingsPageView* page() const { return page_; }
  QAbstractButton* cancelButton() const { return cancel_; }
  ZYLSettingsRowLabel* desktopRow() const;
  ZYLSettingsRowLabel* steamRow() const;
  // The pushed library, or null.
  ZYLSteamLibraryView* library() const;

 private:
  void openLibrary();
  void launchAndClose(ZYLLaunchMode mode, const std::optional<ZYLSteamGamePresentation>& game);
  void dismiss();
  void applySteamOpacity();

  ZYLDevicePresentation device_;
  std::vector<ZYLSteamGamePresentation> games_;
  LoadArtwork loadArtwork_;
  Launch launch_;
  std::function<void()> dismiss_;
  ZYLSettingsPageView* page_;
  ZYLNavigationStack* stack_;
  QAbstractButton* cancel_;
  QPointer<ZYLSteamLibraryView> library_;
};

}  // namespace zyl::ui
