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

}  // namespace

LocalIncomingDecision::LocalIncomingDecision(int available, bool readOnly, int mask, LocalDecide decide,
                                             QWidget* parent)
    : QWidget(parent), available_(available), readOnly_(readOnly), mask_(mask) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(14);
  for (const auto& input : kLocalInputBits) {
    auto* toggle = new QCheckBox(QString::fromUtf8(input.label.data(), static_cast<int>(input.label.size())), this);
    toggle->setChecked((mask_ & input.bit) != 0);
    toggle->setEnabled(!readOnly && (available & input.bit) != 0);
    const int bit = input.bit;
    connect(toggle, &QCheckBox::toggled, this, [this, bit](bool on) {
      mask_ = on ? (mask_ | bit) : (mask_ & ~bit);
      touched_ = true;
    });
    stack->addWidget(toggle);
    toggles_.push_back(toggle);
  }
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
  for (const auto& input : kLocalInputBits) {
    auto* box = new QCheckBox(QString::fromUtf8(input.label.data(), static_cast<int>(input.label.size())), this);
    box->setChecked((inputs_ & available_ & input.bit) != 0);
    box->setEnabled((available_ & input.bit) != 0);
    const int bit = input.bit;
    connect(box, &QCheckBox::toggled, this, [this, bit](bool on) {
      inputs_ = on ? (inputs_ | bit) : (inputs_ & ~bit);
      touched_ = true;
    });
    row->addWidget(box);
    boxes_.push_back(box);
  }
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
  for (std::size_t index = 0; index < toggles_.size(); ++index) {
    const int bit = kLocalInputBits[index].bit;
    const QSignalBlocker quiet(toggles_[index]);
    toggles_[index]->setChecked((mask_ & bit) != 0);
    toggles_[index]->setEnabled((available_ & bit) != 0);
  }
}

void LocalSessionInputDecision::setAvailable(int available) {
  if (available == available_) return;
  available_ = available;
  if (!touched_) inputs_ = available;
  for (std::size_t index = 0; index < boxes_.size(); ++index) {
    const int bit = kLocalInputBits[index].bit;
    const QSignalBlocker quiet(boxes_[index]);
    boxes_[index]->setChecked((inputs_ & available_ & bit) != 0);
    boxes_[index]->setEnabled((available_ & bit) != 0);
  }
}

}  // namespace zyl::player
