/*
 * Answers from cached flags and refreshes them in the background. A query first calls recheck(),
 * which may queue check(), and then returns the flag as it stands, so a change shows in a later
 * query. The queued task shares ownership of the flags and the audio system, so it can outlive the
 * object that queued it.
 */
#include "platform/capture/system_permissions.hpp"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>

#include "platform/clock.hpp"
#include "platform/global_queue.hpp"

namespace zyl::platform {
namespace {

struct Answers {
  std::atomic<bool> display{false};
  std::atomic<bool> xtest{false};
  std::atomic<bool> microphone{false};
  std::atomic<bool> checking{false};
  // Negative until a first check has ended.
  std::atomic<std::int64_t> lastCheck{-1};  // monotonic milliseconds
};

std::int64_t nowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(monotonicNow()).count();
}

void check(Answers& answers, AudioSystem& audio) {
  bool display = false;
  bool xtest = false;
  if (Display* connection = XOpenDisplay(nullptr)) {
    display = true;
    int opcode = 0, event = 0, error = 0;
    xtest = XQueryExtension(connection, "XTEST", &opcode, &event, &error) != 0;
    XCloseDisplay(connection);
  }
  bool microphone = false;
  // An audio system that throws counts as having no microphone, and the task still gets to clear
  // the checking flag.
  try {
    microphone = !audio.microphones().empty();
  } catch (...) {
    microphone = false;
  }
  answers.display = display;
  answers.xtest = xtest;
  answers.microphone = microphone;
}

class SystemPermissions final : public Permissions {
 public:
  explicit SystemPermissions(std::shared_ptr<AudioSystem> audio)
      : audio_(std::move(audio)), answers_(std::make_shared<Answers>()) {}

  bool screenCapturePreflight() override {
    recheck();
    return answers_->display;
  }
  bool accessibilityTrusted() override {
    recheck();
    return answers_->xtest;
  }
  bool microphoneAuthorized() override {
    recheck();
    return answers_->microphone;
  }

 private:
  void recheck() {
    const auto last = answers_->lastCheck.load();
    // A check that ended at 5000 ms serves a query at 5999 and is repeated by one at 6000.
    if (last >= 0 && nowMilliseconds() - last < 1000) return;
    if (answers_->checking.exchange(true)) return;
    GlobalQueue::async(GlobalQueue::Priority::utility, [answers = answers_, audio = audio_] {
      check(*answers, *audio);
      // Stored before checking is cleared; the other way round, a query in between could start a
      // second check.
      answers->lastCheck = nowMilliseconds();
      answers->checking = false;
    });
  }

  std::shared_ptr<AudioSystem> audio_;
  std::shared_ptr<Answers> answers_;
};

}  // namespace

std::shared_ptr<Permissions> makeSystemPermissions(std::shared_ptr<AudioSystem> audio) {
  return std::make_shared<SystemPermissions>(std::move(audio));
}

}  // namespace zyl::platform
