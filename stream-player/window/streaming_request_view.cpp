#include "stream-player/window/streaming_request_view.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "stream-player/window/decline_button_style.hpp"
#include "stream-player/window/lucide.hpp"
#include "stream-player/window/manager_button_style.hpp"
#include "stream-player/window/page_heading.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/player_surfaces.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/window/token_surface.hpp"

namespace zyl::player {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

QLabel* label(const std::string& text, const char* face, qreal size, QWidget* parent) {
  auto* shown = new QLabel(qt(text), parent);
  shown->setFont(PlayerStyle::font(face, size));
  shown->setWordWrap(true);
  return shown;
}

void secondary(QLabel& text) { keepTokenColors(text, {{QPalette::WindowText, PlayerToken::secondary}}); }

QWidget* divider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  paintTokenSurface(*line, {PlayerToken::border, std::nullopt, 0});
  return line;
}

}  // namespace

StreamingRequestView::StreamingRequestView(Content content, const StreamingRequestFields& fields, Actions actions,
                                           QWidget* parent)
    : QWidget(parent), content_(std::move(content)), actions_(std::move(actions)), fields_(fields) {
  const auto shown = StreamingRequestPresentation::of(fields);
  setFixedSize(640, 592);
  setFont(PlayerStyle::font("Outfit-Regular", 14));
  keepTokenColors(*this, {{QPalette::WindowText, PlayerToken::text},
                          {QPalette::Text, PlayerToken::text},
                          {QPalette::ButtonText, PlayerToken::text},
                          {QPalette::Highlight, PlayerToken::accent},
                          {QPalette::HighlightedText, PlayerToken::accentInk}});
  paintTokenSurface(*this, {PlayerToken::card, std::nullopt, 0});

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(20);
  heading_ = new PageHeading(streamingRequestTitle(fields.direction), streamingRequestSubtitle(fields.direction), this);
  column->addWidget(heading_);

  // The body scrolls when it is taller than the fixed frame leaves it, so the
  // heading and the buttons always show.
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll_);
  paintTokenSurface(*body, {PlayerToken::card, std::nullopt, 0});
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(20);
  auto* card = new QWidget(body);
  buildCard(*card);
  rows->addWidget(card);

  inputs_ = new QWidget(body);
  buildInputs(*inputs_);
  rows->addWidget(inputs_);

  detailsToggle_ = new QToolButton(body);
  detailsToggle_->setText(qt(shown.detailsTitle));
  detailsToggle_->setCheckable(true);
  detailsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  detailsToggle_->setArrowType(Qt::RightArrow);
  detailsToggle_->setAutoRaise(true);
  details_ = label(content_.identity, "Outfit-Regular", 12, body);
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  details_->hide();
  connect(detailsToggle_, &QToolButton::toggled, this, [this](bool open) {
    detailsToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    details_->setVisible(open);
  });
  const bool identity = !content_.identity.empty();
  detailsToggle_->setVisible(identity);
  rows->addWidget(detailsToggle_, 0, Qt::AlignLeft);
  rows->addWidget(details_);

  waitingRow_ = new QWidget(body);
  auto* waiting = new QHBoxLayout(waitingRow_);
  waiting->setContentsMargins(0, 0, 0, 0);
  waiting->setSpacing(8);
  auto* progress = new QProgressBar(waitingRow_);
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedSize(48, 8);
  waitingText_ = new QLabel(waitingRow_);
  waiting->addWidget(progress);
  waiting->addWidget(waitingText_, 1);
  rows->addWidget(waitingRow_);

  message_ = new QLabel(body);
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  keepTokenColors(*message_, {{QPalette::WindowText, PlayerToken::error}});
  rows->addWidget(message_);

  rows->addStretch(1);
  scroll_->setWidget(body);
  column->addWidget(scroll_, 1);
  column->addWidget(divider(this));

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addStretch(1);
  managerDismiss_ = new QPushButton(this);
  ManagerButtonStyle{false, 40, false}.apply(*managerDismiss_);
  declineDismiss_ = new QPushButton(this);
  DeclineButtonStyle{}.apply(*declineDismiss_);
  primary_ = new QPushButton(this);
  ManagerButtonStyle{true, 40, false}.apply(*primary_);
  for (auto* button : {managerDismiss_, declineDismiss_, primary_}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  column->addLayout(buttons);
  connect(managerDismiss_, &QPushButton::clicked, this, [this] { if (actions_.cancel) actions_.cancel(); });
  connect(declineDismiss_, &QPushButton::clicked, this, [this] { if (actions_.cancel) actions_.cancel(); });
  connect(primary_, &QPushButton::clicked, this, [this] { if (actions_.send) actions_.send(); });
  // Escape is the dismiss button's, in every state.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] { dismiss(); });

  present(fields);
}

void StreamingRequestView::buildCard(QWidget& card) {
  auto* stack = new QVBoxLayout(&card);
  stack->setSpacing(10);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  row->addWidget(new Lucide("monitor", 20, &card), 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  // One line each: a wrapping label gives up its height first when the page is full.
  auto* device = label(content_.device, "Outfit-Medium", 20, &card);
  device->setWordWrap(false);
  names->addWidget(device);
  peerLine_ = label("", "Outfit-Regular", 12, &card);
  peerLine_->setWordWrap(false);
  secondary(*peerLine_);
  names->addWidget(peerLine_);
  row->addLayout(names, 1);
  stack->addLayout(row);
  stack->addWidget(divider(&card));
  if (!content_.source.empty()) stack->addWidget(label(content_.source, "Outfit-Regular", 14, &card));
  stack->addWidget(label(content_.profile, "Outfit-Regular", 14, &card));
  playerCard(card);
}

void StreamingRequestView::buildInputs(QWidget& section) {
  auto* stack = new QVBoxLayout(&section);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(14);
  inputsHeading_ = label("", "Outfit-Medium", 14, &section);
  stack->addWidget(inputsHeading_);
  for (std::size_t index = 0; index < checkboxes_.size(); ++index) {
    auto* box = new QCheckBox(&section);
    checkboxes_[index] = box;
    stack->addWidget(box);
    connect(box, &QCheckBox::clicked, this, [this, index](bool on) {
      const int bit = StreamingRequestPresentation::of(fields_).checkboxes[index].bit;
      if (actions_.setInputs) actions_.setInputs(toggledInputs(fields_.inputs, bit, on));
    });
  }
  inputsNote_ = label("", "Outfit-Regular", 12, &section);
  secondary(*inputsNote_);
  stack->addWidget(inputsNote_);
}

void StreamingRequestView::present(const StreamingRequestFields& fields) {
  fields_ = fields;
  const auto shown = StreamingRequestPresentation::of(fields);
  heading_->title->setText(qt(shown.title));
  heading_->subtitle->setText(qt(shown.subtitle));
  peerLine_->setText(qt(shown.peerKind + " \u00B7 " + content_.route));
  inputs_->setVisible(shown.showsInputs);
  inputsHeading_->setText(qt(shown.inputsHeading));
  inputsNote_->setText(qt(shown.inputsNote));
  for (std::size_t index = 0; index < checkboxes_.size(); ++index) {
    const auto& box = shown.checkboxes[index];
    const QSignalBlocker quiet(checkboxes_[index]);
    checkboxes_[index]->setText(qt(box.label));
    checkboxes_[index]->setChecked(box.on);
    checkboxes_[index]->setEnabled(box.enabled);
  }
  waitingRow_->setVisible(fields.waiting);
  waitingText_->setText(qt(shown.waitingFor + " " + content_.device));
  message_->setText(qt(fields.message));
  message_->setVisible(!fields.message.empty());
  // A new failure or the waiting line is what the person must see.
  if (!fields.message.empty()) scroll_->ensureWidgetVisible(message_);
  else if (fields.waiting) scroll_->ensureWidgetVisible(waitingRow_);
  const bool decline = shown.dismissStyle == DismissStyle::decline;
  managerDismiss_->setVisible(!decline);
  declineDismiss_->setVisible(decline);
  dismissButton()->setText(qt(shown.dismiss.label));
  primary_->setVisible(shown.primary.has_value());
  if (shown.primary) {
    primary_->setText(qt(shown.primary->label));
    primary_->setEnabled(shown.primary->enabled);
  }
}

QPushButton* StreamingRequestView::dismissButton() const {
  return StreamingRequestPresentation::of(fields_).dismissStyle == DismissStyle::decline ? declineDismiss_
                                                                                         : managerDismiss_;
}

void StreamingRequestView::dismiss() { dismissButton()->click(); }

}  // namespace zyl::player
