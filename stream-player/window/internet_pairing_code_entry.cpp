#include "stream-player/window/internet_pairing_code_entry.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "stream-player/internet/internet_sessions.hpp"

namespace zyl::player {
namespace {

// One cell: reports its edits with whether an input method is composing,
// hands backspace in an empty cell to the entry and selects its content
// on a click.
class CodeCell final : public QLineEdit {
 public:
  CodeCell(int tag, InternetPairingCodeEntry* entry) : QLineEdit(entry), tag_(tag), entry_(entry) {
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { entry_->edited(tag_, text, composing_); });
  }

 protected:
  void inputMethodEvent(QInputMethodEvent* event) override {
    composing_ = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Backspace && text().isEmpty() && entry_->backspace(tag_, composing_)) {
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLineEdit::mouseReleaseEvent(event);
    selectAll();
  }

 private:
  const int tag_;
  InternetPairingCodeEntry* const entry_;
  bool composing_ = false;
};

}  // namespace

InternetPairingCodeEntry::InternetPairingCodeEntry(QWidget* parent)
    : InternetPairingCodeEntry(InternetSessions::text("pair_code"), parent) {}

InternetPairingCodeEntry::InternetPairingCodeEntry(const std::string& label, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(20);
  font.setWeight(QFont::DemiBold);
  for (int tag = 0; tag < PairingCodeCells::kCount; ++tag) {
    if (tag > 0) row->addSpacing(tag == 4 || tag == 8 ? kGroupSpacing : kSpacing);
    auto* field = new CodeCell(tag, this);
    field->setFixedSize(kCellSize, kCellSize);
    field->setAlignment(Qt::AlignCenter);
    field->setFont(font);
    field->setAccessibleName(QString::fromStdString(label + " " + std::to_string(tag + 1) + "/12"));
    row->addWidget(field, 0, Qt::AlignVCenter);
    fields_[static_cast<std::size_t>(tag)] = field;
  }
  setFixedSize(sizeHint());
}

void InternetPairingCodeEntry::onChange(std::function<void(const std::string&)> changed) {
  cells_.onChange(std::move(changed));
}

void InternetPairingCodeEntry::edited(int tag, const QString& text, bool composing) {
  const auto edit = cells_.edit(tag, text.toStdString(), composing);
  if (edit.outcome == PairingCodeCells::Outcome::ignored) return;
  showCells();
  if (edit.select) select(*edit.select);
}

bool InternetPairingCodeEntry::backspace(int tag, bool composing) {
  if (!cells_.backspace(tag, true, composing)) return false;
  showCells();
  select(tag - 1);
  return true;
}

void InternetPairingCodeEntry::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  select(0);
}

void InternetPairingCodeEntry::showCells() {
  for (int tag = 0; tag < PairingCodeCells::kCount; ++tag) {
    auto* field = fields_[static_cast<std::size_t>(tag)];
    const auto shown = QString::fromStdString(cells_.cell(tag));
    if (field->text() != shown) field->setText(shown);
  }
}

void InternetPairingCodeEntry::select(int tag) {
  auto* field = fields_[static_cast<std::size_t>(tag)];
  field->setFocus(Qt::OtherFocusReason);
  field->selectAll();
}

}  // namespace zyl::player
