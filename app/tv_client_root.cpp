#include "app/tv_client_root.hpp"

#include <QPointer>

#include <utility>

#include "stream-ui/tv/tv_root_view.hpp"

namespace zyl::app {

ui::ZYLTVRootActions tvActions(const ui::ZYLMobileRootActions& bound) {
  return {bound.refresh,
          bound.launch,
          bound.loadSteamGames,
          bound.loadSteamArtwork,
          bound.stop,
          bound.pairDevice,
          bound.cancelPairing,
          bound.applyStreamingSettings,
          bound.revokeTrustedDevice,
          bound.recheckCodecs,
          bound.runDiagnostics,
          bound.acceptConnectionNotice,
          bound.rejectConnectionNotice,
          bound.setRequiresConnectionCode};
}

ui::ZYLMobileClientScene::Dependencies::Root makeTVClientRoot(
    const std::shared_ptr<ui::ZYLMobileCoordinator>& coordinator, QWidget* window) {
  auto* view = new ui::ZYLTVRootView(*coordinator->presentation(), coordinator->videoDisplay(),
                                     tvActions(ui::ZYLMobileClientScene::actionsFor(coordinator)), window);
  const QPointer<ui::ZYLTVRootView> guarded(view);
  return {view, [guarded](const ui::ZYLDashboardPresentation& presentation) {
            if (guarded) guarded->apply(presentation);
          }};
}

}  // namespace zyl::app
