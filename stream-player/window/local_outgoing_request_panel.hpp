#pragma once
// The host's outgoing local request window: a 640 × 592 titled, closable
// dialog, window-modal on the main window (the sheet), holding a
// LocalOutgoingRequestView over the StreamingRequestOutgoing controller.
// The fence is created open with the panel; finish() closes it for good,
// cancels a running request and hides the window. The close button,
// close() and Escape all finish. Main thread; the start step runs
// wherever its owner runs it, and only the fence is shared with it.
#include <QDialog>

#include <memory>
#include <string>

#include "smart-client/bridge/smart_fence.hpp"
#include "stream-host/window/rules/host_destination.hpp"
#include "stream-player/window/rules/streaming_request_outgoing.hpp"

namespace zyl::player {

class StreamingRequestView;

// The panel's content: the streaming request view (direction `host`, route
// "Local") over the controller, which it asks to send when shown and
// cancels when it goes.
class LocalOutgoingRequestView : public QWidget {
  Q_OBJECT

 public:
  LocalOutgoingRequestView(const host::ZYLHostDestination& destination, std::string source, std::string profile,
                           std::shared_ptr<StreamingRequestOutgoing> controller, QWidget* parent = nullptr);
  ~LocalOutgoingRequestView() override;

  StreamingRequestView& view() const { return *view_; }
  StreamingRequestOutgoing& controller() const { return *controller_; }
  // The view goes away: a running request is cancelled.
  void gone();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::shared_ptr<StreamingRequestOutgoing> controller_;
  StreamingRequestView* view_ = nullptr;
};

class LocalOutgoingRequestPanel : public QDialog {
  Q_OBJECT

 public:
  LocalOutgoingRequestPanel(const host::ZYLHostDestination& destination, const std::string& source,
                            const std::string& profile, int available, bool sendNow, QWidget* parent,
                            StreamingRequestOutgoing::Start start);

  void finish();
  const std::shared_ptr<smart::ZYLSmartFence>& fence() const { return fence_; }
  LocalOutgoingRequestView& content() const { return *content_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  const std::shared_ptr<smart::ZYLSmartFence> fence_ = smart::ZYLSmartFence::make();
  LocalOutgoingRequestView* content_ = nullptr;
};

}  // namespace zyl::player
