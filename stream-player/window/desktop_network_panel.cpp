/*
 * Shows the network state as a fixed-size panel: title, coloured status line, picture, detail
 * text, two summary cards and an action for internet mode. The constructor builds the widgets once
 * and subscribes to the workspace and the shell; redraw() then gathers their current values into
 * NetworkPanelInputs, has networkPanel() turn them into texts and a colour, and writes these into
 * the widgets. It also stores whether internet access is activated, which picks the action's
 * caption and what pressAction() does on a click.
 */
#include "stream-player/window/desktop_network_panel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/window/icon_view.hpp"
#include "stream-player/window/manager_icon.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"
#include "stream-player/window/shell_context.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/window/token_surface.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {
namespace {

void onMain(std::function<void()> task) { platform::MainQueue::async(std::move(task)); }

// One line that shrinks its face down to 0.7 of its size before the text
// is cut.
class FittingLabel : public QLabel {
 public:
  FittingLabel(std::string_view face, qreal size, int width, QWidget* parent)
      : QLabel(parent), base_(PlayerStyle::font(face, size)) {
    // fit() measures against this width, so it has to be fixed before a text is set.
    setFixedWidth(width);
    setFont(base_);
  }
  void fit(const QString& value) {
    // Each call starts from the full-size face, so a short text after a long one grows back.
    QFont font = base_;
    // Needs a face sized in pixels: Qt returns -1 here for one sized in points.
    const int size = base_.pixelSize();
    // Tries up to seven scales, 1.0, 0.95 and so on to 0.7; for a face of 20 pixels the last is
    // 14. The 1e-9 keeps rounding in the repeated subtraction from skipping 0.7.
    for (qreal scale = 1.0; scale >= 0.7 - 1e-9; scale -= 0.05) {
      font.setPixelSize(host::ZYLStyle::layoutPixels(size * scale));
      if (QFontMetricsF(font).horizontalAdvance(value) <= width()) break;
    }
    setFont(font);
    // Does nothing to a text that fits; one still too long at the smallest size gets the ellipsis,
    // and the next line then offers the whole text as the tooltip.
    setText(QFontMetricsF(font).elidedText(value, Qt::ElideRight, width()));
    setToolTip(text() == value ? QString() : value);
  }

 private:
  QFont base_;
};

// The status dot, 22 across, in the status colour.
class Dot : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(22, 22); }
  // Setting it does not repaint; redraw() calls update() afterwards.
  PlayerToken token = PlayerToken::secondary;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PlayerStyle::color(token, *this));
    painter.drawEllipse(rect());
  }
};

PlayerImage networkPicture() {
  const auto file = networkPictureFile();
  return file ? PlayerImage::load(*file, false) : PlayerImage();
}

QLabel* text(std::string_view face, qreal size, QWidget* parent) {
  auto* shown = new QLabel(parent);
  shown->setFont(PlayerStyle::font(face, size));
  return shown;
}

QWidget* pictureBox(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName("networkPicture");
  box->setFixedSize(424, 65);
  // A child widget does not paint its Window colour unless it fills its own background.
  box->setAutoFillBackground(true);
  QPalette fill = box->palette();
  fill.setColor(QPalette::Window, QColor(27, 39, 58));
  box->setPalette(fill);
  return box;
}

// A summary card: the icon at 28, the value over the caption.
QWidget* card(const char* icon, QLabel* value, QLabel* caption, QWidget* parent) {
  auto* box = new QWidget(parent);
  // Two cards and the gap of 12 between them make 206 + 12 + 206 = 424, the width of the picture
  // and the detail box.
  box->setFixedSize(206, 79);
  paintTokenSurface(*box, {PlayerToken::field, PlayerToken::border, 11});
  auto* row = new QHBoxLayout(box);
  // The side margins of 18, the icon of 28 and the gap of 6 leave 206 - 36 - 28 - 6 = 136, the
  // width the constructor gives the value labels; the numbers must change together.
  row->setContentsMargins(18, 12, 18, 12);
  row->setSpacing(6);
  row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  row->addWidget(new ManagerIcon(icon, 28, std::nullopt, box), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(5);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  value->setParent(box);
  caption->setParent(box);
  column->addWidget(value);
  column->addWidget(caption);
  row->addLayout(column);
  row->addStretch(1);
  return box;
}

}  // namespace

DesktopNetworkPanel::DesktopNetworkPanel(std::shared_ptr<PlayerWorkspace> workspace,
                                         std::shared_ptr<ShellContext> shell, bool internetMode, QWidget* parent)
    : QWidget(parent),
      title(text("Outfit-SemiBold", 20, this)),
      dot(new Dot(this)),
      status(new FittingLabel("Outfit-Medium", 22, 424 - 22 - 9, this)),
      pictureFrame(pictureBox(this)),
      picture(new IconView("network", networkPicture(), QSizeF(424, 65), IconView::WhenEmpty::takeNoSpace,
                           pictureFrame)),
      detail(text("Outfit-Regular", 14, this)),
      firstValue(new FittingLabel("Outfit-Medium", 20, 206 - 36 - 28 - 6, nullptr)),
      firstCaption(text("Outfit-Regular", 20, nullptr)),
      secondValue(new FittingLabel("Outfit-Medium", 20, 206 - 36 - 28 - 6, nullptr)),
      secondCaption(text("Outfit-Regular", 20, nullptr)),
      action(new QPushButton(this)),
      actionDetail(text("Outfit-Regular", 12, this)),
      workspace_(workspace),
      shell_(shell ? std::move(shell) : std::make_shared<ShellContext>()),
      internetMode_(internetMode) {
  setObjectName("networkPanel");
  // 448 less the margins of 12 on both sides leaves the 424 that the rows inside are sized to.
  setFixedSize(448, 462);
  paintTokenSurface(*this, {PlayerToken::card, std::nullopt, 12});
  keepTokenColors(*this, {{QPalette::WindowText, PlayerToken::text}});
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(30);
  stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  title->setFixedHeight(24);
  stack->addWidget(title);

  auto* body = new QVBoxLayout;
  body->setSpacing(18);
  auto* statusBlock = new QVBoxLayout;
  statusBlock->setSpacing(18);
  auto* statusRow = new QHBoxLayout;
  // With the dot of 22 this gap leaves 424 - 22 - 9 = 393 for the status label, the width it was
  // built with.
  statusRow->setSpacing(9);
  statusRow->addWidget(dot, 0, Qt::AlignVCenter);
  status->setFixedHeight(28);
  statusRow->addWidget(status, 0, Qt::AlignVCenter);
  statusRow->addStretch(1);
  statusBlock->addLayout(statusRow);
  auto* pictureFill = new QHBoxLayout(pictureFrame);
  pictureFill->setContentsMargins(0, 0, 0, 0);
  pictureFill->addWidget(picture);
  // An image that did not load hides the frame too, which would otherwise stand as a dark 424 by
  // 65 block.
  pictureFrame->setVisible(picture->loaded());
  statusBlock->addWidget(pictureFrame);
  body->addLayout(statusBlock);

  auto* detailBox = new QWidget(this);
  detailBox->setObjectName("detailBox");
  detailBox->setFixedSize(424, 48);
  paintTokenSurface(*detailBox, {PlayerToken::field, std::nullopt, 11});
  auto* detailRow = new QHBoxLayout(detailBox);
  detailRow->setContentsMargins(12, 0, 12, 0);
  detail->setParent(detailBox);
  detail->setWordWrap(true);
  detailRow->addWidget(detail);
  body->addWidget(detailBox);

  auto* cards = new QHBoxLayout;
  cards->setSpacing(12);
  cards->addWidget(card("network-pc", firstValue, firstCaption, this));
  cards->addWidget(card("network-lan", secondValue, secondCaption, this));
  body->addLayout(cards);
  stack->addLayout(body);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(12);
  actions->addWidget(action);
  actions->addWidget(actionDetail);
  actions->addStretch(1);
  stack->addLayout(actions);
  stack->addStretch(1);
  connect(action, &QPushButton::clicked, this, [this] { pressAction(); });

  // Change callbacks may run after the panel is gone and then find a null pointer.
  const QPointer<DesktopNetworkPanel> self(this);
  auto later = [self] {
    if (self) self->redraw();
  };
  if (workspace) changes_.push_back(workspace->observeChanges(later));
  if (auto* shellChanges = shell_->changes()) {
    changes_.push_back(shellChanges->observe(onMain, [later](const auto&) { later(); }));
  }
  redraw();
}

void DesktopNetworkPanel::redraw() {
  const auto workspace = workspace_.lock();
  // Internet mode without an internet player in the shell is treated like local mode: internet_
  // becomes false and the action is hidden.
  const auto client = internetMode_ ? shell_->internetPlayer() : nullptr;
  internet_ = client != nullptr;
  NetworkPanelInputs inputs;
  inputs.internet = internet_;
  if (workspace) {
    // online counts as 1 or 0, so three computers with two online add 2. Without a workspace the
    // inputs keep their defaults.
    for (const PlayerComputer& computer : *workspace->computers.current()) inputs.onlineComputers += computer.online;
    inputs.searching = *workspace->searching.current();
    inputs.review = workspace->isReview;
    inputs.reviewSessions = workspace->state.current()->sessions.size();
    if (workspace->desktop) {
      for (const std::string& id : workspace->desktop->ids()) {
        // An id for which no context is found is left out.
        if (const auto context = workspace->desktop->context(id)) {
          inputs.contexts.push_back(
              {context->active, context->closing, context->stopping, context->terminalStatus.has_value()});
        }
      }
    }
  }
  if (client) {
    inputs.status = *client->status.current();
    inputs.checked = client->checked;
    inputs.uptime = platform::uptimeSeconds();
    for (const InternetDevice& device : *client->devices.current())
      if (ComputerListPresentation::listsDevice(device, client->snapshot)) inputs.deviceKinds.push_back(device.kind);
    inputs.statusKey = std::string(client->statusKey());
    inputs.detailKey = std::string(client->detailKey());
    // Kept for pressAction(); without a client it holds its last value, but the action is hidden
    // then.
    activated_ = *client->activated.current();
  }
  shown_ = networkPanel(inputs);
  title->setText(QString::fromStdString(shown_.title));
  static_cast<Dot*>(dot)->token = shown_.statusColor;
  dot->update();
  keepTokenColors(*status, {{QPalette::WindowText, shown_.statusColor}});
  static_cast<FittingLabel*>(status)->fit(QString::fromStdString(shown_.status));
  detail->setText(QString::fromStdString(shown_.detail));
  static_cast<FittingLabel*>(firstValue)->fit(QString::fromStdString(shown_.first.value));
  firstCaption->setText(QString::fromStdString(shown_.first.caption));
  static_cast<FittingLabel*>(secondValue)->fit(QString::fromStdString(shown_.second.value));
  secondCaption->setText(QString::fromStdString(shown_.second.caption));

  action->setVisible(internet_);
  // Hidden first and shown again below only for a non-empty line, so no old text stays when the
  // panel leaves internet mode.
  actionDetail->setVisible(false);
  if (internet_) {
    action->setText(QString::fromStdString(internetText(activated_ ? "trusted" : "activate")));
    // Enabled without a coordinator, where it does nothing.
    action->setEnabled(activated_ || !shell_->internetBusy());
    const std::string line = shell_->hasInternetSessions() ? shell_->internetDetail() : std::string();
    actionDetail->setText(QString::fromStdString(line));
    actionDetail->setVisible(!line.empty());
  }
}

void DesktopNetworkPanel::pressAction() {
  // The button can be enabled with no internet sessions behind it, so the click is checked here.
  if (!shell_->hasInternetSessions()) return;
  if (activated_) {
    shell_->internetPairing(InternetPairingModel::Mode::trusted, InternetRole::player);
  } else {
    shell_->activateInternet();
  }
}

}  // namespace zyl::player
