/*
 * Joins a request view to its controller and puts both in a modal dialog that hides instead of
 * closing. The user's input goes from the view to the controller, and the controller's changes
 * come back as fresh fields to present. Ending runs through finish(), whether it starts from the
 * controller's close action, the title bar or the keyboard.
 */
#include "stream-player/window/local_outgoing_request_panel.hpp"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/streaming_request_view.hpp"

namespace zyl::player {

LocalOutgoingRequestView::LocalOutgoingRequestView(const host::ZYLHostDestination& destination, std::string source,
                                                   std::string profile,
                                                   std::shared_ptr<StreamingRequestOutgoing> controller,
                                                   QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Read from the member, as the parameter has been moved from. The callbacks hold a plain
  // pointer: a shared one inside the controller's own change handler would keep the controller
  // alive through itself.
  auto* owner = controller_.get();
  view_ = new StreamingRequestView({destination.name, "Local", std::move(source), std::move(profile), ""},
                                   controller_->fields(),
                                   {[owner](int inputs) { owner->setInputs(inputs); }, [owner] { owner->send(); },
                                    [owner] { owner->close(); }},
                                   this);
  layout->addWidget(view_);
  controller_->onChange([view = QPointer(view_), owner] {
    if (view) view->present(owner->fields());
  });
}

// The change handler is dropped first, so cancelling cannot redraw a view that is being torn down.
LocalOutgoingRequestView::~LocalOutgoingRequestView() {
  controller_->onChange(nullptr);
  gone();
}

void LocalOutgoingRequestView::gone() { controller_->gone(); }

// Runs at each show event, not just the first, so shown() may be called more than once.
void LocalOutgoingRequestView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  controller_->shown();
}

LocalOutgoingRequestPanel::LocalOutgoingRequestPanel(const host::ZYLHostDestination& destination,
                                                     const std::string& source, const std::string& profile,
                                                     int available, bool sendNow, QWidget* parent,
                                                     StreamingRequestOutgoing::Start start)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  setWindowTitle(QString::fromStdString(host::ZYLHostRoleText::localizedCopy("Streaming request")));
  // finish() only hides the window; deleting it is left to its parent or owner.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFixedSize(640, 592);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The close action holds the panel weakly.
  auto controller = StreamingRequestOutgoing::make({fence_, std::move(start),
                                                    [panel = QPointer(this)] {
                                                      if (panel) panel->finish();
                                                    },
                                                    available, sendNow});
  // Must be set before open(), which shows the window and so reaches showEvent, and the
  // controller, while this constructor is still running.
  content_ = new LocalOutgoingRequestView(destination, source, profile, std::move(controller), this);
  layout->addWidget(content_);
  // Modality has to be chosen before the window is shown to take effect.
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  open();
}

// The fence closes first, so a start step that checks it already sees it closed when the request
// is cancelled.
void LocalOutgoingRequestPanel::finish() {
  fence_->close();
  content_->gone();
  hide();
}

void LocalOutgoingRequestPanel::closeEvent(QCloseEvent* event) {
  // The system never closes the window itself: finishing hides it.
  event->ignore();
  finish();
}

// The base reject() is not called, so the dialog's result and its rejected signal play no part
// here.
void LocalOutgoingRequestPanel::reject() { finish(); }

}  // namespace zyl::player
