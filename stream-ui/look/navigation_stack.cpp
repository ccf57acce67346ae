/*
 * Shows the last of entries_, pairing a page in pages_ with a toolbar in the bar. push() and pop()
 * change entries_ first and then call showTop(), which brings the visible page, toolbar, back
 * button and focus into line with it. The first entry is the root and is never removed, so the
 * code can read entries_.back() without a check. The back button and Escape both end in pop().
 */
#include "stream-ui/look/navigation_stack.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/symbol_image.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

constexpr qreal kBackSymbolSize = 22;

}  // namespace

ZYLNavigationStack::ZYLNavigationStack(QWidget* root, std::vector<QWidget*> rootToolbarItems, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  bar_ = new QWidget(this);
  bar_->setObjectName("navigationBar");
  bar_->setFixedHeight(kBarHeight);
  auto* barLayout = new QHBoxLayout(bar_);
  barLayout->setContentsMargins(8, 0, 16, 0);
  barLayout->setSpacing(12);
  auto* back = new QToolButton(bar_);
  back->setAutoRaise(true);
  // Reachable with Tab, but a click does not take the focus away from the page.
  back->setFocusPolicy(Qt::TabFocus);
  back->setIconSize(QSize(kBackSymbolSize, kBackSymbolSize));
  back->setFixedSize(kBarHeight, kBarHeight);
  back_ = back;
  connect(back_, &QAbstractButton::clicked, this, [this] { pop(); });
  barLayout->addWidget(back_);
  barLayout->addStretch(1);
  trailing_ = new QHBoxLayout;
  trailing_->setSpacing(12);
  barLayout->addLayout(trailing_);
  layout->addWidget(bar_);

  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_, 1);

  // Added even when `root` is null, as the other methods rely on there being an entry. The bar and
  // its trailing layout must already exist, because toolbarOf() puts the items there.
  entries_.push_back({root, toolbarOf(std::move(rootToolbarItems))});
  if (root != nullptr) pages_->addWidget(root);
  applyBackButton();
  showTop();
}

// Wraps a page's items in one widget, so they can be shown, hidden and deleted together. Adding
// them to the layout makes them children of the toolbar, whose deletion then takes them along. It
// starts hidden until showTop() picks it.
QWidget* ZYLNavigationStack::toolbarOf(std::vector<QWidget*> items) {
  auto* toolbar = new QWidget(bar_);
  auto* layout = new QHBoxLayout(toolbar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  for (auto* item : items) layout->addWidget(item);
  toolbar->hide();
  trailing_->addWidget(toolbar);
  return toolbar;
}

void ZYLNavigationStack::push(QWidget* page, std::vector<QWidget*> toolbarItems) {
  if (page == nullptr) return;
  entries_.push_back({page, toolbarOf(std::move(toolbarItems))});
  pages_->addWidget(page);
  showTop();
}

bool ZYLNavigationStack::pop() {
  if (entries_.size() <= 1) return false;
  // A copy, since the entry is gone after pop_back() but its widgets are still needed.
  const Entry top = entries_.back();
  entries_.pop_back();
  // The page below becomes current, and gets the focus, before the old one is taken out, so the
  // stacked widget does not have to choose a successor itself.
  showTop();
  pages_->removeWidget(top.page);
  // Later: the pop may come from a click inside the page itself.
  top.page->hide();
  top.page->deleteLater();
  top.toolbar->hide();
  top.toolbar->deleteLater();
  return true;
}

void ZYLNavigationStack::showTop() {
  // Compares addresses, not contents, so exactly one toolbar is visible.
  for (const auto& entry : entries_) entry.toolbar->setVisible(&entry == &entries_.back());
  if (entries_.back().page != nullptr) pages_->setCurrentWidget(entries_.back().page);
  back_->setVisible(entries_.size() > 1);
  // Focus stays inside the stack, so Escape keeps reaching it.
  if (auto* page = entries_.back().page; page != nullptr && isVisible()) page->setFocus();
}

// Redone on a language change for the texts and on an environment change; both the icon and the
// name are simply made again.
void ZYLNavigationStack::applyBackButton() {
  back_->setIcon(QIcon(QPixmap::fromImage(
      ZYLSymbolImage("chevron.left", kBackSymbolSize, qtColor(ZYLDesign::gold), devicePixelRatioF()))));
  const QString name = QString::fromStdString(ZYLCopy::text("Back", "Kembali"));
  back_->setAccessibleName(name);
  back_->setToolTip(name);
}

int ZYLNavigationStack::depth() const { return static_cast<int>(entries_.size()); }

QWidget* ZYLNavigationStack::currentPage() const { return entries_.back().page; }

std::vector<QWidget*> ZYLNavigationStack::currentToolbarItems() const {
  std::vector<QWidget*> items;
  auto* layout = entries_.back().toolbar->layout();
  for (int index = 0; index < layout->count(); ++index) {
    if (auto* widget = layout->itemAt(index)->widget()) items.push_back(widget);
  }
  return items;
}

// Starts at `widget` itself, so a stack passed in is its own answer.
ZYLNavigationStack* ZYLNavigationStack::containing(const QWidget* widget) {
  for (auto* parent = widget; parent != nullptr; parent = parent->parentWidget()) {
    if (auto* stack = dynamic_cast<ZYLNavigationStack*>(const_cast<QWidget*>(parent))) return stack;
  }
  return nullptr;
}

void ZYLNavigationStack::keyPressEvent(QKeyEvent* event) {
  // pop() stands last, so it runs for a plain Escape alone; with a modifier such as Shift the key
  // is passed on and no page is lost.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && pop()) {
    event->accept();
    return;
  }
  // At the root page the sheet around the stack decides.
  event->ignore();
}

void ZYLNavigationStack::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // One gradient over the whole widget, so it runs on without a seam from the bar to the page.
  painter.fillRect(rect(), qtGradientBrush(ZYLDesign::background, QRectF(rect())));
}

bool ZYLNavigationStack::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent() || event->type() == QEvent::LanguageChange) applyBackButton();
  return QWidget::event(event);
}

}  // namespace zyl::ui
