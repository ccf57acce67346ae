#pragma once
// The client scene's television form: ZYLTVRootView over the coordinator,
// each of its actions bound to the coordinator operation of the same name
// (recheckCodecs to the codec recheck), held weakly. Main thread only.
#include <QWidget>

#include <memory>

#include "stream-ui/screens/mobile_client_scene.hpp"
#include "stream-ui/tv/tv_root_view.hpp"

namespace zyl::app {

ui::ZYLMobileClientScene::Dependencies::Root makeTVClientRoot(
    const std::shared_ptr<ui::ZYLMobileCoordinator>& coordinator, QWidget* window);

// The television screen's actions out of the scene's bound ones.
ui::ZYLTVRootActions tvActions(const ui::ZYLMobileRootActions& bound);

}  // namespace zyl::app
