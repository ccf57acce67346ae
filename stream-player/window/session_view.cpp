#include "stream-player/window/session_view.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/window/desktop_input_capture.hpp"
#include "stream-player/window/desktop_input_view.hpp"
#include "stream-player/window/desktop_video_view.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/player_surfaces.hpp"
#include "stream-player/window/review_notice.hpp"
#include "stream-player/window/session_state_card.hpp"
#include "stream-player/window/session_toolbar.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {
namespace {

constexpr int kToolbarMargin = 12;

QLabel* stripText(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(PlayerStyle::font("Outfit-Regular", 13));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 191));
  label->setPalette(palette);
  return label;
}

}  // namespace

SessionStatusStrip::SessionStatusStrip(QWidget* parent)
    : QWidget(parent), input(stripText(this)), status(stripText(this)) {
  setObjectName("sessionStatusStrip");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 14, 14, 14);
  row->addWidget(input);
  row->addStretch(1);
  row->addWidget(status);
}

void SessionStatusStrip::apply(const SessionPresentation& shown) {
  input->setText(QString::fromStdString(shown.inputText));
  status->setText(QString::fromStdString(shown.status));
}

void SessionStatusStrip::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), QColor(0, 0, 0, 153));
}

SessionView::SessionView(std::shared_ptr<PlayerWorkspace> workspace, std::string hostID, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      hostID_(std::move(hostID)),
      area_(new QWidget(this)),
      toolbar(new SessionToolbar(workspace, hostID_, area_)),
      strip(new SessionStatusStrip(area_)),
      notice(new ReviewNotice(*workspace, this)) {
  playerPage(*this);
  QPalette black = area_->palette();
  black.setColor(QPalette::Window, Qt::black);
  area_->setPalette(black);
  area_->setAutoFillBackground(true);
  area_->installEventFilter(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(area_, 1);
  column->addWidget(notice);
  redraw();
  changes_ = workspace->observeChanges([this] { redraw(); });
}

SessionView::~SessionView() {
  changes_ = {};
  if (capture_) DesktopInputCapture::dismantle(*capture_);
}

void SessionView::redraw() {
  const auto workspace = workspace_.lock();
  if (!workspace) return;
  const ReviewSession session = workspace->session(hostID_);
  const bool hasContext = workspace->desktop->context(hostID_) != nullptr;
  shown_ = SessionPresentation::of(session, workspace->isReview, hasContext, workspace->features(hostID_) != nullptr,
                                   workspace->computer(hostID_).name);
  showContent(*workspace);
  showCapture(*workspace);
  strip->apply(shown_);
  place();
}

void SessionView::showContent(const PlayerWorkspace& workspace) {
  if (shown_.content != SessionContent::card && card_) {
    delete card_;
    card_ = nullptr;
  }
  if (shown_.content == SessionContent::card && (!card_ || card_->card() != shown_.card)) {
    delete card_;
    const std::weak_ptr<PlayerWorkspace> weak = workspace_;
    card_ = new SessionStateCard(shown_, [weak, id = hostID_] {
      if (const auto alive = weak.lock()) alive->showTool(PlayerTool::devices, id);
    }, area_);
    card_->show();
  }
  // The card replaces the video at once: a held session never shows a stale frame.
  const auto context = shown_.content == SessionContent::video ? workspace.desktop->context(hostID_) : nullptr;
  const auto presentation = context ? context->presentation : nullptr;
  if (video_ && video_->presentation() != presentation) {
    delete video_;
    video_ = nullptr;
  }
  if (presentation && !video_) {
    video_ = new DesktopVideoView(presentation, area_);
    video_->show();
  }
}

void SessionView::showCapture(const PlayerWorkspace& workspace) {
  if (!shown_.captureView || !video_) {
    if (capture_) {
      DesktopInputCapture::dismantle(*capture_);
      capture_.reset();
    }
    return;
  }
  const auto size = workspace.sourceSize(hostID_);
  const DesktopInputCapture description{workspace.features(hostID_),
                                        {static_cast<double>(size.width), static_cast<double>(size.height)},
                                        workspace.preferences.current()->relativeMouse};
  if (capture_) {
    description.update(*capture_);
    return;
  }
  capture_ = description.make(area_);
  capture_->show();
}

void SessionView::place() {
  const QRect bounds = area_->rect();
  if (card_) card_->setGeometry(bounds);
  if (video_) video_->setGeometry(bounds);
  if (capture_) capture_->setGeometry(bounds);

  const auto workspace = workspace_.lock();
  const std::string name = workspace ? workspace->computer(hostID_).name : std::string();
  toolbar->apply(shown_, SessionToolbarLayout::of(bounds.width(), workspace && workspace->session(hostID_).compact),
                 name);
  const QSize hint = toolbar->sizeHint();
  const int width = std::max(0, std::min({hint.width(), toolbar->layout()->maximumSize().width(),
                                          toolbar->maximumWidth(), bounds.width() - 2 * kToolbarMargin}));
  const int top = shown_.toolbarBottom ? bounds.height() - kToolbarMargin - hint.height() : kToolbarMargin;
  toolbar->setGeometry((bounds.width() - width) / 2, top, width, hint.height());

  const int stripHeight = strip->sizeHint().height();
  strip->setGeometry(0, shown_.toolbarBottom ? 0 : bounds.height() - stripHeight, bounds.width(), stripHeight);

  if (capture_) capture_->raise();
  toolbar->raise();
  strip->raise();
  if (video_) video_->setCovered(QRegion(toolbar->geometry()) + QRegion(strip->geometry()));
}

bool SessionView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_ && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

QtPlayerWindows::ContentFactory SessionView::content(std::weak_ptr<PlayerWorkspace> workspace) {
  return [workspace](const WindowRequest& request) -> QWidget* {
    const auto alive = workspace.lock();
    // The workspace opens these windows itself, always naming the computer
    // (and the tool); after it has ended there is nothing to show.
    if (!alive || request.content.computerID.empty()) return new QWidget;
    auto* view = new SessionView(alive, request.content.computerID);
    view->resize(request.size.width, request.size.height);
    return view;
  };
}

}  // namespace zyl::player
