/*
 * Turns a section model into a card of widgets and keeps the two in step. The widgets in items_
 * stand in the same order as the items of section_, and each was made by makeItem from the item at
 * its index. setSection compares the new items with the stored ones: with the same structure it
 * passes each to updateItem, which relies on that pairing for its casts, and otherwise it replaces
 * the widgets. The header is handled apart from the items, so a title can come or go without
 * remaking a row.
 */
#include "stream-ui/settings/section.hpp"

#include <QVBoxLayout>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/settings/meter.hpp"
#include "stream-ui/settings/picker.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/rules/page_rules.hpp"
#include "stream-ui/settings/section_text.hpp"
#include "stream-ui/settings/slider.hpp"
#include "stream-ui/settings/text_button.hpp"
#include "stream-ui/settings/toggle.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

using namespace settings;

// Wraps each list in a page that is otherwise identical, so the page's own structure rule decides
// and only the items can make a difference. Title and enabled state are left out because
// setSection applies them in either case.
bool sameItems(const std::vector<Item>& a, const std::vector<Item>& b) {
  return sameStructure({"", {Section{"", std::nullopt, a}}}, {"", {Section{"", std::nullopt, b}}});
}

}  // namespace

ZYLSettingsSection::ZYLSettingsSection(Section section, ZYLSettingsActions actions, QWidget* parent)
    : ZYLCardFrame(16, parent), actions_(std::move(actions)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  setHeader(section.title);
  for (const auto& item : section.items) {
    items_.push_back(makeItem(item));
    layout_->addWidget(items_.back());
  }
  setEnabled(section.enabled);
  // Moved last, since the title, the items and the enabled flag are all read from the parameter
  // before this.
  section_ = std::move(section);
}

void ZYLSettingsSection::setHeader(const std::optional<std::string>& title) {
  if (!title) {
    // Deleting the header also deletes the label inside it, so both pointers are cleared together.
    // With no header yet, the delete does nothing.
    delete header_;
    header_ = nullptr;
    headerLabel_ = nullptr;
    return;
  }
  if (header_ == nullptr) {
    header_ = new QWidget(this);
    auto* padding = new QVBoxLayout(header_);
    padding->setContentsMargins(16, 10, 16, 10);
    headerLabel_ = new ZYLTokenLabel(11, ZYLFontWeight::semibold, ZYLDesign::gold, header_);
    padding->addWidget(headerLabel_);
    // Inserted at position 0 because a title may arrive when the rows are already in the layout.
    layout_->insertWidget(0, header_);
  }
  headerLabel_->setShownText(sectionHeaderText(*title));
  // An empty title keeps the header's 20 points of padding and no line.
  headerLabel_->setVisible(!title->empty());
}

void ZYLSettingsSection::setSection(Section section) {
  setHeader(section.title);
  setEnabled(section.enabled);
  if (sameItems(section_.items, section.items)) {
    // One index serves both lists because equal structure means equal length and the same kind at
    // each place.
    for (std::size_t index = 0; index < items_.size(); ++index) updateItem(items_[index], section.items[index]);
  } else {
    for (auto* widget : items_) {
      // Hidden at once, because the deletion waits for the event loop and the old rows would
      // otherwise show beside the new ones.
      widget->hide();
      // Later: the edit that led here may come from this very widget.
      widget->deleteLater();
    }
    items_.clear();
    for (const auto& item : section.items) {
      items_.push_back(makeItem(item));
      layout_->addWidget(items_.back());
    }
  }
  // Stored only now: the comparison above needs the previous items.
  section_ = std::move(section);
}

// The type of the item picks the widget class at compile time. Toggles, pickers and sliders
// receive the changed callback, and the row label the link callback. The card is the parent and so
// owns each widget.
QWidget* ZYLSettingsSection::makeItem(const Item& item) {
  return std::visit(
      [this](const auto& kind) -> QWidget* {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, RowLabel>) return new ZYLSettingsRowLabel(kind, actions_.openLink, this);
        if constexpr (std::is_same_v<Kind, NavigationRow>) return new ZYLSettingsNavigationRow(kind, this);
        if constexpr (std::is_same_v<Kind, Divider>) return new ZYLSettingsDivider(this);
        if constexpr (std::is_same_v<Kind, Toggle>) return new ZYLSettingsToggle(kind, actions_.changed, this);
        if constexpr (std::is_same_v<Kind, Picker>) return new ZYLSettingsPicker(kind, actions_.changed, this);
        if constexpr (std::is_same_v<Kind, Slider>) return new ZYLSettingsSlider(kind, actions_.changed, this);
        if constexpr (std::is_same_v<Kind, SectionText>) return new ZYLSettingsText(kind, this);
        if constexpr (std::is_same_v<Kind, TextButton>) return new ZYLSettingsTextButton(kind, this);
        if constexpr (std::is_same_v<Kind, Meter>) return new ZYLSettingsMeter(kind, this);
      },
      item);
}

// The casts are unchecked and hold only if the widget was made from an item of the same kind. A
// divider has no branch and stays as it was made.
void ZYLSettingsSection::updateItem(QWidget* widget, const Item& item) {
  std::visit(
      [widget](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, RowLabel>) static_cast<ZYLSettingsRowLabel*>(widget)->setRow(kind);
        if constexpr (std::is_same_v<Kind, NavigationRow>) static_cast<ZYLSettingsNavigationRow*>(widget)->setRow(kind);
        if constexpr (std::is_same_v<Kind, Toggle>) static_cast<ZYLSettingsToggle*>(widget)->setToggle(kind);
        if constexpr (std::is_same_v<Kind, Picker>) static_cast<ZYLSettingsPicker*>(widget)->setPicker(kind);
        if constexpr (std::is_same_v<Kind, Slider>) static_cast<ZYLSettingsSlider*>(widget)->setSlider(kind);
        if constexpr (std::is_same_v<Kind, SectionText>) static_cast<ZYLSettingsText*>(widget)->setText(kind);
        if constexpr (std::is_same_v<Kind, TextButton>) static_cast<ZYLSettingsTextButton*>(widget)->setButton(kind);
        if constexpr (std::is_same_v<Kind, Meter>) static_cast<ZYLSettingsMeter*>(widget)->setMeter(kind);
      },
      item);
}

}  // namespace zyl::ui
