// Releasing a session: what the record holds is closed, stopped or
// cancelled, in an order that silences the media first. Safe to repeat.
#include "platform/global_queue.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"

namespace zyl::player {

void DesktopSessions::dispose(Context& record) {
  record.smartAudioSink->takeAndStop();
  if (auto internet = std::exchange(record.internet, nullptr)) internet->close();
  if (auto broker = std::exchange(record.broker, nullptr)) {
    // The end may reach the backend: it runs off the main queue holding the
    // broker; its failure changes nothing here.
    platform::GlobalQueue::async(platform::GlobalQueue::Priority::utility,
                                 [broker, access = record.target.epoch] {
                                   try {
                                     broker->call(Json{{"op", "end"}, {"access", access}});
                                   } catch (...) {
                                   }
                                 });
  }
  record.smartFence->close();
  if (auto smart = std::exchange(record.smart, nullptr)) smart->close();
  if (record.smartControl) record.smartControl->close();
  if (auto audio = std::exchange(record.smartAudio, nullptr)) audio->stop();
  record.featureTask.cancel();
  if (auto features = std::exchange(record.features, nullptr)) features->close();
  record.closing = true;
  record.task.cancel();
  if (record.control) record.control->close();
  record.callbackTask.cancel();
  if (record.receiver) record.receiver->stop(std::nullopt, std::nullopt);
  if (record.mailbox) record.mailbox->close();
}

}  // namespace zyl::player
