/*
 * Builds a toolbar once from a model and passes clicks on to three optional callbacks.
 * Construction creates the items, tints the symbols and ends in refresh(), so the first display
 * and later updates take the same path for selection, enabled state and tools menu. The segment's
 * index is its button id, which ties the model's list, the button group and the section callback
 * together. The toolbar keeps the symbol names, because a palette change has to draw the icons
 * again without a model at hand.
 */
#include "stream-player/shell/settings_toolbar.hpp"

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSizePolicy>
#include <QToolButton>

#include "stream-host/window/symbols.hpp"
#include "stream-player/window/rules/player_assets.hpp"

namespace zyl::player {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// The symbol is a mask drawn at 18 for the widget's pixel ratio, then coloured with its text
// colour. A missing symbol gives an empty icon.
QIcon symbol(const std::string& name, const QWidget& widget) {
  const auto mask = host::ZYLSymbolImage(name, 18, widget.devicePixelRatioF());
  if (mask.isNull()) return {};
  return QIcon(QPixmap::fromImage(host::tinted(mask, widget.palette().color(QPalette::WindowText))));
}

// The mark: the logo scaled into 24 × 24, or an empty image of that size.
QPixmap brandImage() {
  QImage image;
  // A missing file and an unreadable one both leave the image null, so they share the transparent
  // fallback and the mark keeps its place.
  if (const auto path = PlayerStyle::asset("logo.png", "windows-host/assets/host-ui")) {
    image = QImageReader(QString::fromStdString(path->string())).read();
  }
  if (image.isNull()) {
    QPixmap empty(kBrandSize, kBrandSize);
    empty.fill(Qt::transparent);
    return empty;
  }
  return QPixmap::fromImage(image.scaled(kBrandSize, kBrandSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

SettingsToolbar::SettingsToolbar(const SettingsToolbarModel& model, Actions actions, QWidget* parent)
    : QToolBar(parent), actions_(std::move(actions)), mainSymbol_(model.mainSymbol), toolsSymbol_(model.toolsSymbol) {
  setObjectName(text(std::string(kToolbarIdentifier)));
  setMovable(false);
  setFloatable(false);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setContextMenuPolicy(Qt::PreventContextMenu);  // no customisation

  brand_ = new QLabel(this);
  brand_->setObjectName(text(std::string(kBrandItem)));
  brand_->setFixedSize(kBrandSize, kBrandSize);
  brand_->setScaledContents(true);
  brand_->setPixmap(brandImage());
  brand_->setAccessibleName(text(model.brandAccessibleLabel));
  brand_->setToolTip(text(model.brandLabel));
  addWidget(brand_);

  navigation_ = new QWidget(this);
  navigation_->setObjectName(text(std::string(kNavigationItem)));
  navigation_->setAccessibleName(text(model.navigationAccessibleLabel));
  navigation_->setToolTip(text(model.navigationLabel));
  auto* row = new QHBoxLayout(navigation_);
  row->setContentsMargins(8, 0, 0, 0);
  row->setSpacing(0);
  segments_ = new QButtonGroup(navigation_);
  segments_->setExclusive(true);
  // The loop's index becomes the button's id; segment() and refresh() look buttons up by it.
  for (int index = 0; index < static_cast<int>(model.segments.size()); ++index) {
    auto* button = new QPushButton(text(model.segments[static_cast<std::size_t>(index)]), navigation_);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::TabFocus);
    segments_->addButton(button, index);
    row->addWidget(button);
  }
  // idClicked comes from a person's click, not from setChecked(), so refresh() can change the
  // selection without calling the section callback back.
  connect(segments_, &QButtonGroup::idClicked, this, [this](int index) {
    if (actions_.section) actions_.section(index);
  });
  addWidget(navigation_);

  auto* spacer = new QWidget(this);
  spacer->setObjectName(text(std::string(kFlexibleSpaceItem)));
  // The expanding width takes the free room and pushes the two items added after it to the far
  // end.
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  addWidget(spacer);

  main_ = addAction(text(model.mainLabel));
  main_->setObjectName(text(std::string(kMainItem)));
  main_->setToolTip(text(model.mainTooltip));
  connect(main_, &QAction::triggered, this, [this] {
    if (actions_.main) actions_.main();
  });

  tools_ = new QToolButton(this);
  tools_->setObjectName(text(std::string(kToolsItem)));
  tools_->setText(text(model.toolsLabel));
  tools_->setToolTip(text(model.toolsTooltip));
  tools_->setAccessibleName(text(model.toolsLabel));
  // The button has no action of its own: a press opens the menu at once.
  tools_->setPopupMode(QToolButton::InstantPopup);
  addWidget(tools_);

  // Both items must exist by now, since tintSymbols() passes over one that is still null.
  tintSymbols();
  refresh(model);
}

void SettingsToolbar::changeEvent(QEvent* event) {
  QToolBar::changeEvent(event);
  // The icons are finished pictures with the old colour in them, so they do not follow a new
  // palette by themselves.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) tintSymbols();
}

void SettingsToolbar::tintSymbols() {
  // A change event can arrive while the constructor is still building, before these items are set.
  if (main_) main_->setIcon(symbol(mainSymbol_, *this));
  if (tools_) tools_->setIcon(symbol(toolsSymbol_, *this));
}

QAbstractButton* SettingsToolbar::segment(int index) const { return segments_->button(index); }

QMenu* SettingsToolbar::toolsMenu() const { return tools_->menu(); }

void SettingsToolbar::refresh(const SettingsToolbarModel& model) {
  for (int index = 0; index < static_cast<int>(model.segments.size()); ++index) {
    // The number of buttons is fixed at construction. With three buttons, a model of four labels
    // finds none for index 3 and leaves that label out.
    if (auto* button = segments_->button(index)) button->setText(text(model.segments[static_cast<std::size_t>(index)]));
  }
  // An index without a button leaves the selection as it was; otherwise the exclusive group
  // unchecks the previous one.
  if (auto* selected = segments_->button(model.selectedSegment)) selected->setChecked(true);
  // addWidget() also makes an action for its widget, so this loop reaches the whole bar, the
  // spacer included.
  for (auto* action : actions()) action->setEnabled(model.enabled);
  for (auto* widget : {static_cast<QWidget*>(brand_), navigation_, static_cast<QWidget*>(tools_)}) {
    widget->setEnabled(model.enabled);
  }
  fillTools(model);
}

void SettingsToolbar::fillTools(const SettingsToolbarModel& model) {
  // A fresh menu on every refresh, so it follows the language.
  auto* menu = new QMenu(tools_);
  menu->setObjectName("tools-menu");
  for (const auto& tool : model.tools) {
    auto* action = menu->addAction(text(tool.title));
    connect(action, &QAction::triggered, this, [this, chosen = tool.action] {
      if (actions_.tool) actions_.tool(chosen);
    });
  }
  // refresh() may run from an item of this very menu, so the old menu is deleted on a later turn
  // of the event loop, after its signal has returned.
  if (auto* old = tools_->menu()) old->deleteLater();
  tools_->setMenu(menu);
}

}  // namespace zyl::player
