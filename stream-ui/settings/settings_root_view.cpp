#include "stream-ui/settings/settings_root_view.hpp"

#include <QToolButton>
#include <QVBoxLayout>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/symbol_image.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/settings/dark_palette.hpp"
#include "stream-ui/settings/settings_alert.hpp"
#include "stream-ui/settings/streaming_settings_home_view.hpp"
#include "stream-ui/settings/trusted_devices_view.hpp"
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {
namespace {

constexpr int kCloseSymbolSize = 17;

}  // namespace

ZYLSettingsRootView::ZYLSettingsRootView(ZYLSettingsRootInputs inputs,
                                         std::shared_ptr<platform::MacApplicationWorkspace> workspace,
                                         ZYLProductLinks links, QWidget* parent)
    : QWidget(parent),
      root_(std::move(inputs)),
      general_(root_.presentation(), root_.inputs().runDiagnostics, root_.inputs().setRequiresConnectionCode,
               std::move(workspace), std::move(links)) {
  page_ = new ZYLSettingsPageView([this] { return root_.page(rows()); });
  auto* close = new QToolButton;
  close->setAutoRaise(true);
  close->setFocusPolicy(Qt::TabFocus);
  close->setIconSize(QSize(kCloseSymbolSize, kCloseSymbolSize));
  close->setFixedSize(ZYLNavigationStack::kBarHeight, ZYLNavigationStack::kBarHeight);
  close_ = close;
  connect(close_, &QAbstractButton::clicked, this, [this] { root_.close(); });
  stack_ = new ZYLNavigationStack(page_, {close_}, this);
  stack_->setPalette(settingsDarkPalette());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);
  applyTexts();

  QPointer<ZYLSettingsRootView> guarded(this);
  // A language chosen on a general page reaches the root page and its item.
  redrawOnGeneral_ = general_.observe([guarded] {
    if (!guarded) return;
    guarded->page_->rebuild();
    guarded->applyTexts();
  });
  root_.setChanged([guarded] {
    if (guarded) guarded->syncAlert();
  });
}

ZYLSettingsRootView::~ZYLSettingsRootView() {
  root_.setChanged({});
  delete stack_;
}

ZYLStreamingSettingsHomeView* ZYLSettingsRootView::home() const { return home_; }

void ZYLSettingsRootView::applyTexts() {
  close_->setIcon(QIcon(QPixmap::fromImage(
      ZYLSymbolImage("xmark", kCloseSymbolSize, qtColor(ZYLDesign::gold), devicePixelRatioF()))));
  const QString name = QString::fromStdString(ZYLCopy::text("Cancel", "Batal"));
  close_->setAccessibleName(name);
  close_->setToolTip(name);
}

ZYLSettingsRootRows ZYLSettingsRootView::rows() {
  QPointer<ZYLSettingsRootView> guarded(this);
  return {general_.deviceRow(), general_.languageAndDiagnostics(), general_.helpAndAbout(), general_.body(),
          widgetFactory([guarded]() -> QWidget* {
            if (!guarded) return nullptr;
            auto* view = new ZYLTrustedDevicesView(guarded->root_.trustedDevicesInputs());
            guarded->trusted_ = view;
            return view;
          }),
          widgetFactory([guarded]() -> QWidget* {
            if (!guarded) return nullptr;
            auto* view = new ZYLStreamingSettingsHomeView(guarded->root_.homeInputs(), guarded->root_.applied());
            guarded->home_ = view;
            return view;
          })};
}

void ZYLSettingsRootView::apply(ZYLDashboardPresentation presentation) {
  root_.apply(presentation);
  if (trusted_) trusted_->apply(root_.trustedDevicesInputs());
  if (home_) home_->apply(root_.homeInputs());
  // Redraws the general pages and, through the subscription, the root page.
  general_.apply(std::move(presentation));
}

void ZYLSettingsRootView::syncAlert() {
  const auto wanted = root_.alert();
  if (!wanted) {
    alert_ = nullptr;
    return;
  }
  if (alert_) return;
  alert_ = presentSettingsAlert(this, *wanted);
  // Escape presses "Keep editing"; any other closing keeps the sheet too.
  connect(alert_, &QDialog::finished, this, [guarded = QPointer<ZYLSettingsRootView>(this)](int result) {
    if (result == 0 && guarded) guarded->root_.dismissAlert();
  });
}

}  // namespace zyl::ui
