#pragma once
// How a settings screen becomes a page widget: a page view over the
// screen's builder that, given its owner's inputs, builds itself again each
// time the owner applies new ones, for as long as the page lives. Main
// thread only.
#include <QObject>
#include <QPointer>

#include <memory>

#include "platform/launcher/application_workspace.hpp"
#include "stream-ui/settings/rules/screen_inputs.hpp"
#include "stream-ui/settings/settings_page_view.hpp"

namespace zyl::ui {

// Keeps a subscription for the life of its parent.
class ZYLSubscriptionHolder : public QObject {
 public:
  ZYLSubscriptionHolder(std::shared_ptr<void> subscription, QObject* parent)
      : QObject(parent), subscription_(std::move(subscription)) {}

 private:
  std::shared_ptr<void> subscription_;
};

template <typename T>
ZYLSettingsPageView* livePage(ZYLSettingsPageView::Builder build, const std::shared_ptr<ZYLScreenInputs<T>>& inputs,
                              std::shared_ptr<platform::MacApplicationWorkspace> workspace = nullptr) {
  auto* page = new ZYLSettingsPageView(std::move(build), std::move(workspace));
  if (inputs) {
    QPointer<ZYLSettingsPageView> guarded(page);
    new ZYLSubscriptionHolder(inputs->observe([guarded] {
      if (guarded) guarded->rebuild();
    }),
                              page);
  }
  return page;
}

}  // namespace zyl::ui
