#include "stream-player/window/internet_connect_panel.hpp"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/internet_panel_handle.hpp"
#include "stream-player/window/panel_presentation.hpp"
#include "stream-player/window/streaming_request_view.hpp"

namespace zyl::player {
namespace {

StreamingRequestView::Content viewContent(const ConnectReview::Content& content) {
  return {content.device, content.route, content.source, content.profile, content.identity};
}

}  // namespace

InternetConnectPanel::InternetConnectPanel(ConnectReview::Opening opening, std::shared_ptr<ConnectReview::Port> port,
                                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  setWindowTitle(QString::fromStdString(host::ZYLHostRoleText::localizedCopy("Streaming request")));
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFixedSize(640, 592);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The review closes the panel through a weak hold on it.
  review_ = std::make_unique<ConnectReview>(std::move(opening), std::move(port), [panel = QPointer(this)] {
    if (panel) panel->finish();
  });
  auto* review = review_.get();
  view_ = new StreamingRequestView(viewContent(review->content()), review->fields(),
                                   {[review](int inputs) { review->setInputs(inputs); },
                                    [review] { review->accept(); }, [review] { review->cancel(); }},
                                   this);
  layout->addWidget(view_);
  review->onChange([view = QPointer(view_), review] {
    if (view) view->present(review->fields());
  });
  presentPanel(*this);
  review->start();
}

InternetConnectPanel::~InternetConnectPanel() { review_->onChange(nullptr); }

void InternetConnectPanel::finish() { hide(); }

void InternetConnectPanel::closeEvent(QCloseEvent* event) {
  // The system never closes the window itself: the decline runs and it hides.
  event->ignore();
  review_->decline();
  finish();
}

void InternetConnectPanel::reject() { review_->cancel(); }

std::shared_ptr<InternetPanel> InternetConnectPanel::make(InternetSessions& sessions, ConnectReview::Opening opening,
                                                          const std::any& parent) {
  auto* panel =
      new InternetConnectPanel(std::move(opening), sessionsPort(sessions.shared_from_this()), panelParent(parent));
  return std::make_shared<InternetPanelHandle<InternetConnectPanel, &InternetConnectPanel::finish>>(panel);
}

}  // namespace zyl::player
