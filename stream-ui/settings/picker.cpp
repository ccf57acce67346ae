#include "stream-ui/settings/picker.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/settings/rules/page_rules.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

QString listStyle() {
  return QString("QComboBox { color: %1; background: transparent; border: none; padding: 4px 2px; }"
                 "QComboBox::drop-down { border: none; width: 14px; }"
                 "QComboBox QAbstractItemView { color: white; background: %2; selection-background-color: %3;"
                 " selection-color: %4; }"
                 "QComboBox QAbstractItemView::item:disabled { color: %5; }")
      .arg(qtColor(ZYLDesign::gold).name(), qtColor(ZYLDesign::card).name(), qtColor(ZYLDesign::gold).name(),
           qtColor(ZYLDesign::ink).name(), qtColor(ZYLDesign::mist.withOpacity(0.5)).name(QColor::HexArgb));
}

}  // namespace

ZYLSettingsPicker::ZYLSettingsPicker(settings::Picker picker, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), changed_(std::move(changed)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 0, 16, 0);
  layout->setSpacing(12);
  auto* caption = new QVBoxLayout;
  caption->setSpacing(3);
  title_ = new ZYLTokenLabel(15, ZYLFontWeight::medium, std::nullopt, this);
  note_ = new ZYLTokenLabel(12, ZYLFontWeight::regular, ZYLDesign::mist, this);
  caption->addWidget(title_);
  caption->addWidget(note_);
  layout->addLayout(caption, 1);
  choices_ = new QComboBox(this);
  choices_->setModel(new QStandardItemModel(choices_));
  choices_->setStyleSheet(listStyle());
  choices_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  layout->addWidget(choices_, 0, Qt::AlignVCenter);
  layout->setAlignment(Qt::AlignVCenter);
  setMinimumHeight(58);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

  connect(choices_, &QComboBox::activated, this, [this](int index) {
    const bool written = index >= 0 && picker_.choices.choose && picker_.choices.choose(static_cast<std::size_t>(index));
    if (!written) {
      showSelection();
      return;
    }
    if (changed_) changed_();
  });
  setPicker(std::move(picker));
}

void ZYLSettingsPicker::setPicker(settings::Picker picker) {
  picker_ = std::move(picker);
  title_->setShownText(picker_.title);
  note_->setShownText(picker_.note.value_or(""));
  note_->setVisible(controlShowsNote(picker_.note));
  choices_->setAccessibleName(QString::fromStdString(picker_.title));
  const QSignalBlocker quiet(choices_);
  auto* model = static_cast<QStandardItemModel*>(choices_->model());
  const auto& labels = picker_.choices.labels;
  model->setRowCount(static_cast<int>(labels.size()));
  for (std::size_t index = 0; index < labels.size(); ++index) {
    auto* item = model->item(static_cast<int>(index));
    if (item == nullptr) {
      item = new QStandardItem;
      model->setItem(static_cast<int>(index), item);
    }
    item->setText(QString::fromStdString(labels[index]));
    const bool enabled = index < picker_.choices.enabled.size() && picker_.choices.enabled[index];
    item->setFlags(enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
  }
  showSelection();
}

void ZYLSettingsPicker::showSelection() {
  const QSignalBlocker quiet(choices_);
  const auto& selected = picker_.choices.selected;
  choices_->setCurrentIndex(selected && *selected < picker_.choices.labels.size() ? static_cast<int>(*selected) : -1);
}

}  // namespace zyl::ui
