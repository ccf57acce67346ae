#include "stream-player/shell/local_request_decisions.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/shell/local_action_style.hpp"
#include "stream-player/shell/rules/trusted_devices_state.hpp"

namespace zyl::player {

namespace {

QString text(std::string_view key) { return QString::fromStdString(host::ZYLHostRoleText::localizedCopy(key)); }

// The "Decline" / "Accept" pair, Accept in the primary style.
void addDecisionButtons(QWidget& owner, QBoxLayout& row, QPushButton*& decline, QPushButton*& accept) {
  decline = new QPushButton(text("Decline"), &owner);
  LocalActionStyle{}.apply(*decline);
  accept = new QPushButton(text("Accept"), &owner);
  LocalActionStyle{.primary = true}.apply(*accept);
  row.addWidget(decline);
  row.addWidget(accept);
}

// One check box for each input kind: toggling one changes its bit in `mask`
// and marks the choice as the user's own.
std::vector<QCheckBox*> addInputBoxes(QWidget& owner, QBoxLayout& layout, int& mask, bool& touched) {
  std::vector<QCheckBox*> boxes;
  for (const auto& input : kLocalInputBits) {
    auto* box = new QCheckBox(QString::fromUtf8(input.label.data(), static_cast<int>(input.label.size())), &owner);
    const int bit = input.bit;
    QObject::connect(box, &QCheckBox::toggled, &owner, [&mask, &touched, bit](bool on) {
      mask = on ? (mask | bit) : (mask & ~bit);
      touched = true;
    });
    layout.addWidget(box);
    boxes.push_back(box);
  }
  return boxes;
}

// Shows the boxes' state without taking it for the user's choice.
void showInputs(const std::vector<QCheckBox*>& boxes, int checked, int enabled) {
  for (std::size_t index = 0; index < boxes.size(); ++index) {
    const int bit = kLocalInputBits[index].bit;
    const QSignalBlocker quiet(boxes[index]);
    boxes[index]->setChecked((checked & bit) != 0);
    boxes[index]->setEnabled((enabled & bit) != 0);
  }
}

}  // namespace

LocalIncomingDecision::LocalIncomingDecision(int available, bool readOnly, int mask, LocalDecide decide,
                                             QWidget* parent)
    : QWidget(parent), available_(available), readOnly_(readOnly), mask_(mask) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(14);
  toggles_ = addInputBoxes(*this, *stack, mask_, touched_);
  showInputs(toggles_, mask_, readOnly ? 0 : available);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  addDecisionButtons(*this, *row, decline_, accept_);
  stack->addLayout(row);
  connect(decline_, &QPushButton::clicked, this, [this, decide] { decide(false, mask_); });
  connect(accept_, &QPushButton::clicked, this, [this, decide] { decide(true, mask_); });
}

LocalSessionInputDecision::LocalSessionInputDecision(int available, LocalDecide decide, QWidget* parent)
    : QWidget(parent), available_(available), inputs_(available) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  boxes_ = addInputBoxes(*this, *row, inputs_, touched_);
  showInputs(boxes_, inputs_ & available_, available_);
  row->addStretch(1);
  addDecisionButtons(*this, *row, decline_, accept_);
  connect(decline_, &QPushButton::clicked, this,
          [this, decide] { decide(false, sessionDecisionInputs(false, inputs_, available_)); });
  connect(accept_, &QPushButton::clicked, this,
          [this, decide] { decide(true, sessionDecisionInputs(true, inputs_, available_)); });
}

void LocalIncomingDecision::setAvailable(int available) {
  if (readOnly_ || available == available_) return;
  // Never beyond the request's own bits: the card limits it to them.
  available_ = available;
  if (!touched_) mask_ = available;
  showInputs(toggles_, mask_, available_);
}

void LocalSessionInputDecision::setAvailable(int available) {
  if (available == available_) return;
  available_ = available;
  if (!touched_) inputs_ = available;
  showInputs(boxes_, inputs_ & available_, available_);
}

}  // namespace zyl::player
