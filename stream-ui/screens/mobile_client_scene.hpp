#pragma once
// The owner of the phone and tablet client in this application: it makes
// the coordinator (the client's own defaults domain, the core trust store
// and identity under the client's keychain namespace, the real scan), one
// window "ZYL Stream" holding the root screen, binds the screen's closures
// to the coordinator's operations, applies every published presentation
// on the main queue, hands the sign-in keyboard its coordinator and feeds
// the controllers' keyboard from the window. start() runs once the window
// shows. The television form gives its own root in place of the phone's
// (makeRoot), shown full screen. Main thread only.
#include <QObject>
#include <QSize>
#include <QWidget>
#include <QPointer>

#include <functional>
#include <memory>
#include <string_view>

#include "platform/gamepad/keyboard_source.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/screens/rules/mobile_root_model.hpp"


namespace zyl::ui {

class ZYLMobileRootView;
class ZYLWindowsSignInCoordinator;

class ZYLMobileClientScene : public QObject {
 public:
  static constexpr std::string_view kDefaultsDomain = "com.zyl.stream.mobile";
  static constexpr QSize kInitialSize{1024, 768};

  struct Dependencies {
    platform::UserDefaults defaults{kDefaultsDomain};
    std::shared_ptr<core::ZYLTrustStore> trustStore;
    ZYLMobileCoordinator::Scanner scanner;
    ZYLMobileCoordinatorEnvironment environment;
    ZYLUIRole initialRole = ZYLUIRole::player;
    // What the window's keys feed; the controllers' shared source unless a test says.
    platform::gamepad::KeyboardSource* keyboard = &platform::gamepad::KeyboardSource::shared();
    // Asks the desktop for its text size and motion setting.
    bool desktopEnvironment = true;
    // Another form's root over the same bound actions, made inside the
    // window, with what takes each published presentation; empty: the
    // phone and tablet root.
    struct Root {
      QWidget* widget = nullptr;
      std::function<void(const ZYLDashboardPresentation&)> apply;
    };
    std::function<Root(const std::shared_ptr<ZYLMobileCoordinator>&, QWidget* window)> makeRoot;
  };
  // The product's: the user's defaults and trust store, the real scan.
  static Dependencies systemDependencies();

  explicit ZYLMobileClientScene(Dependencies dependencies);
  ~ZYLMobileClientScene() override;

  // Shows the window; the coordinator starts on the next turn of the loop.
  void show();

  QWidget* window() const { return window_; }
  // The phone and tablet root, null in another form.
  ZYLMobileRootView* root() const { return root_; }
  // The root widget shown, whatever the form.
  QWidget* rootWidget() const { return rootWidget_; }
  const std::shared_ptr<ZYLMobileCoordinator>& coordinator() const { return coordinator_; }

  // The screen's closures over the coordinator, held weakly.
  static ZYLMobileRootActions actionsFor(const std::shared_ptr<ZYLMobileCoordinator>& coordinator);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  platform::gamepad::KeyboardSource* keyboard_;
  std::shared_ptr<ZYLMobileCoordinator> coordinator_;
  std::shared_ptr<ZYLWindowsSignInCoordinator> signIn_;
  QPointer<QWidget> window_;
  ZYLMobileRootView* root_ = nullptr;
  QWidget* rootWidget_ = nullptr;
  bool fullScreen_ = false;
  ZYLMobileCoordinator::Presentation::Subscription subscription_;
  bool started_ = false;
};

}  // namespace zyl::ui
