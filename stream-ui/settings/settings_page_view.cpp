/*
 * Draws a page model as a centred, scrolling column of widgets and keeps it current. An edit in a
 * section, or new inputs from the owner, leads to rebuild, which asks the builder for a fresh
 * model and hands it to setPage. That either updates the existing widgets by index or replaces
 * them, then stores the model and matches the section tasks to it. blocks_ and page_.blocks
 * therefore have to stay in the same order. Show and hide events tell those tasks when the page
 * appears and disappears.
 */
#include "stream-ui/settings/settings_page_view.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <set>

#include "platform/log.hpp"
#include "stream-ui/look/card_frame.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/settings/button_stack.hpp"
#include "stream-ui/settings/empty_state.hpp"
#include "stream-ui/settings/primary_button.hpp"
#include "stream-ui/settings/rules/page_rules.hpp"
#include "stream-ui/settings/section.hpp"
#include "stream-ui/settings/token_label.hpp"
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {
namespace {

using namespace settings;

constexpr int kBlockSpacing = 12;
// Added to the block spacing as the title's lower margin, so the first block starts 12 + 8 = 20
// points below the title.
constexpr int kTitleBelow = 8;

// The page title reads as a heading to assistive technology.
class HeadingLabel : public ZYLTokenLabel {
 public:
  explicit HeadingLabel(QWidget* parent) : ZYLTokenLabel(24, ZYLFontWeight::bold, std::nullopt, parent) {}
};

// Qt calls this for objects of many classes, so null is the answer for anything but a heading,
// which leaves the object to Qt's other factories. The class name is ignored, since HeadingLabel
// declares no meta-object of its own; the cast identifies it.
QAccessibleInterface* headingAccessible(const QString&, QObject* object) {
  auto* heading = dynamic_cast<HeadingLabel*>(object);
  return heading != nullptr ? new QAccessibleWidget(heading, QAccessible::Heading) : nullptr;
}

std::optional<ZYLColor> toneColor(TextTone tone) {
  switch (tone) {
    case TextTone::mist: return ZYLDesign::mist;
    case TextTone::gold: return ZYLDesign::gold;
    case TextTone::inherit: break;
  }
  return std::nullopt;
}

// Used both for new labels and for updates, so a text looks the same whichever way it got its
// content.
void applyText(ZYLTokenLabel* label, const Text& text) {
  label->setToken(text.size, text.weight, toneColor(text.tone));
  label->setAlignment(text.centred ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
  label->setShownText(text.text);
}

ZYLTokenLabel* makeText(const Text& text, QWidget* parent) {
  auto* label = new ZYLTokenLabel(text.size, text.weight, toneColor(text.tone), parent);
  applyText(label, text);
  return label;
}

// The layout holds the lines and nothing else, in order; updateCard finds each label by its index
// there. Fractions of a point in padding and spacing are cut off.
QWidget* makeCard(const Card& card, QWidget* parent) {
  auto* frame = new ZYLCardFrame(card.radius, parent);
  frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  auto* layout = new QVBoxLayout(frame);
  const int padding = static_cast<int>(card.padding);
  layout->setContentsMargins(padding, padding, padding, padding);
  layout->setSpacing(static_cast<int>(card.spacing));
  for (const auto& line : card.lines) layout->addWidget(makeText(line, frame));
  return frame;
}

// Only the lines change; radius, padding and spacing stay as makeCard set them. The card may not
// have more lines than the frame was made with, since itemAt returns null past the end.
void updateCard(QWidget* frame, const Card& card) {
  auto* layout = static_cast<QVBoxLayout*>(frame->layout());
  for (std::size_t index = 0; index < card.lines.size(); ++index) {
    applyText(static_cast<ZYLTokenLabel*>(layout->itemAt(static_cast<int>(index))->widget()), card.lines[index]);
  }
}

}  // namespace

ZYLSettingsPageView::ZYLSettingsPageView(Builder build, std::shared_ptr<platform::MacApplicationWorkspace> workspace,
                                         QWidget* parent)
    : QWidget(parent), build_(std::move(build)), workspace_(std::move(workspace)) {
  // A static local runs its initialiser once, so the factory is installed by the first page and
  // not again by each later one.
  static const bool installed = [] {
    QAccessible::installFactory(headingAccessible);
    return true;
  }();
  (void)installed;
  if (!workspace_) workspace_ = std::make_shared<platform::SystemMacApplicationWorkspace>();

  // The texts without a colour of their own are white, enabled or not.
  QPalette white = palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    white.setColor(group, QPalette::WindowText, Qt::white);
    white.setColor(group, QPalette::Text, Qt::white);
  }
  setPalette(white);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  // Without bars the viewport is as wide as the page, which applyColumn counts on when it takes
  // its margins from the page's own width.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The gradient behind shows through everything. (No style sheet: one
  // would cut the rows off the page's white text colour.)
  scroll_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll_);

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  centring_ = new QHBoxLayout(content);
  centring_->setSpacing(0);
  column_ = new QWidget(content);
  column_->setObjectName("settingsColumn");
  centring_->addWidget(column_);
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setSpacing(kBlockSpacing);
  // Content shorter than the page stays at its top.
  columnLayout_->setAlignment(Qt::AlignTop);
  title_ = new HeadingLabel(column_);
  title_->setObjectName("pageTitle");
  title_->setContentsMargins(0, 0, 0, kTitleBelow);
  columnLayout_->addWidget(title_);
  scroll_->setWidget(content);
  // Repeated on purpose: QScrollArea::setWidget switches the fill on for the widget it takes,
  // which would cover the gradient.
  content->setAutoFillBackground(false);
  applyColumn();
  // The builder already runs during construction, so whatever it reads must be ready by then. The
  // page is not visible yet, so no section task is told it is shown before showEvent.
  if (build_) setPage(build_());
}

void ZYLSettingsPageView::rebuild() {
  if (build_) setPage(build_());
}

void ZYLSettingsPageView::setPage(ZYLSettingsPageModel page) {
  title_->setShownText(page.title);
  title_->setAccessibleName(QString::fromStdString(page.title));
  // The counter sends the first page down the building path even if it matches the empty model
  // page_ starts with.
  if (structureBuilds_ > 0 && sameStructure(page_, page)) {
    for (std::size_t index = 0; index < blocks_.size(); ++index) updateBlock(blocks_[index], page.blocks[index]);
    // Stored before the tasks are matched, because syncSectionTasks reads page_ and not the
    // parameter.
    page_ = std::move(page);
    syncSectionTasks();
    return;
  }
  // Custom views whose id comes back are moved, not made again.
  std::map<std::string, QWidget*> keptCustom;
  for (std::size_t index = 0; index < blocks_.size(); ++index) {
    const auto* custom = std::get_if<Custom>(&page_.blocks[index]);
    if (custom != nullptr && !custom->id.empty()) {
      keptCustom[custom->id] = blocks_[index];
      // Only taken out of the layout: the widget remains a child of the column and can be added
      // again at its new place.
      columnLayout_->removeWidget(blocks_[index]);
      continue;
    }
    blocks_[index]->hide();
    // Later: the edit that led here may come from this very widget.
    blocks_[index]->deleteLater();
  }
  blocks_.clear();
  for (const auto& block : page.blocks) {
    blocks_.push_back(makeBlock(block, keptCustom));
    columnLayout_->addWidget(blocks_.back());
  }
  // makeBlock sets an entry to null when it takes the widget over, so what is left here belongs to
  // custom views the new page no longer has.
  for (auto& [id, widget] : keptCustom) {
    if (widget != nullptr) widget->deleteLater();
  }
  page_ = std::move(page);
  ++structureBuilds_;
  syncSectionTasks();
}

// Keeps one entry per section id for the sections that have a task. An entry that already exists
// is kept and only gets the newest body, because the task in the new model may hold different
// captures.
void ZYLSettingsPageView::syncSectionTasks() {
  std::set<std::string> present;
  for (const auto& block : page_.blocks) {
    const auto* section = std::get_if<Section>(&block);
    if (section == nullptr || !section->task) continue;
    present.insert(section->id);
    auto& entry = sectionTasks_[section->id];
    if (entry) {
      entry->body = section->task;
    } else {
      entry = std::make_unique<SectionTask>(section->task);
    }
    // On a visible page this runs after each setPage, for old and new entries alike. On a hidden
    // page the call is left to showEvent.
    if (isVisible()) entry->task.shown(section->id);
  }
  // Drops the entries of sections that are gone or no longer have a task.
  std::erase_if(sectionTasks_, [&present](const auto& entry) { return !present.contains(entry.first); });
}

void ZYLSettingsPageView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window that comes back from being minimised is no new appearance.
  if (event->spontaneous()) return;
  for (auto& [id, entry] : sectionTasks_) entry->task.shown(id);
}

void ZYLSettingsPageView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Minimising the window also arrives as a spontaneous event. Ignoring it here matches showEvent,
  // so the tasks are not told of a hide without a later show.
  if (event->spontaneous()) return;
  for (auto& [id, entry] : sectionTasks_) entry->task.hidden();
}

QWidget* ZYLSettingsPageView::makeBlock(const Block& block, std::map<std::string, QWidget*>& keptCustom) {
  // The callbacks hold the page by plain pointer; the section that receives them is a child of the
  // column and so is destroyed with the page.
  ZYLSettingsActions actions{[this] { rebuild(); }, [this](const std::string& url) { openLink(url); }};
  if (const auto* section = std::get_if<Section>(&block)) return new ZYLSettingsSection(*section, actions, column_);
  if (const auto* button = std::get_if<PrimaryButton>(&block)) return new ZYLPrimaryButton(*button, column_);
  if (const auto* empty = std::get_if<EmptyState>(&block)) return new ZYLEmptyState(*empty, column_);
  if (const auto* text = std::get_if<Text>(&block)) return makeText(*text, column_);
  if (const auto* card = std::get_if<Card>(&block)) return makeCard(*card, column_);
  if (const auto* stack = std::get_if<ButtonStack>(&block)) return new ZYLButtonStack(*stack, column_);
  const auto& custom = std::get<Custom>(block);
  if (const auto kept = keptCustom.find(custom.id); !custom.id.empty() && kept != keptCustom.end()) {
    QWidget* widget = kept->second;
    // Null marks the widget as taken, which keeps setPage from deleting it after the loop.
    kept->second = nullptr;
    widget->show();
    return widget;
  }
  QWidget* widget = nullptr;
  try {
    auto view = custom.make ? custom.make() : nullptr;
    // The page keeps the widget, not the view object around it. A missing maker, a null view or a
    // view of another type all leave widget null, as an exception does.
    if (auto* widgetView = dynamic_cast<ZYLWidgetView*>(view.get())) widget = widgetView->takeWidget();
  } catch (const std::exception& error) {
    platform::log::error("settings", std::string("a custom view failed: ") + error.what());
  }
  // A view that could not be made leaves an empty place, so the page still draws.
  if (widget == nullptr) widget = new QWidget;
  widget->setParent(column_);
  return widget;
}

// Follows the same kinds as makeBlock, and its casts hold only while widget and block share an
// index in an unchanged structure. Custom blocks have no branch, so their widgets stay as they
// are.
void ZYLSettingsPageView::updateBlock(QWidget* widget, const Block& block) {
  if (const auto* section = std::get_if<Section>(&block)) {
    static_cast<ZYLSettingsSection*>(widget)->setSection(*section);
  } else if (const auto* button = std::get_if<PrimaryButton>(&block)) {
    static_cast<ZYLPrimaryButton*>(widget)->setButton(*button);
  } else if (const auto* empty = std::get_if<EmptyState>(&block)) {
    static_cast<ZYLEmptyState*>(widget)->setState(*empty);
  } else if (const auto* text = std::get_if<Text>(&block)) {
    applyText(static_cast<ZYLTokenLabel*>(widget), *text);
  } else if (const auto* card = std::get_if<Card>(&block)) {
    updateCard(widget, *card);
  } else if (const auto* stack = std::get_if<ButtonStack>(&block)) {
    static_cast<ZYLButtonStack*>(widget)->setStack(*stack);
  }
}

void ZYLSettingsPageView::applyColumn() {
  const auto column = pageColumn(width(), height());
  const int left = static_cast<int>(column.left);
  // The right margin takes what the other two leave, including the cut fractions: a page 1000 wide
  // with a column at 100.5 and 799 wide gets margins of 100 and 101. The lower bound of 0 prevents
  // a negative margin.
  centring_->setContentsMargins(left, 0, std::max(0, width() - left - static_cast<int>(column.width)), 0);
  const int side = static_cast<int>(column.sidePadding);
  const int vertical = static_cast<int>(kPageVerticalPadding);
  columnLayout_->setContentsMargins(side, vertical, side, vertical);
}

void ZYLSettingsPageView::resizeEvent(QResizeEvent* event) {
  applyColumn();
  QWidget::resizeEvent(event);
}

// Painted on the page itself and not on the scrolled content, so the gradient covers the visible
// area and stays still while the column scrolls.
void ZYLSettingsPageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qtGradientBrush(ZYLDesign::background, QRectF(rect())));
}

void ZYLSettingsPageView::openLink(const std::string& url) {
  // The callback captures a copy of the address and not the page, so it does not depend on the
  // page still existing when the answer comes. A failure is only logged.
  workspace_->openURL(url, [url](platform::ApplicationHandle, std::optional<platform::DomainError> error) {
    if (error) platform::log::error("settings", "could not open " + url + ": " + error->description);
  });
}

}  // namespace zyl::ui
