#include "stream-ui/sheets/rules/windows_sign_in_panel_model.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

using platform::CancellationError;
using platform::MainTask;

constexpr int kCaptureAttempts = 5;
constexpr auto kCaptureRetryDelay = std::chrono::milliseconds(200);

// One keyboard operation; false when there is no coordinator or the call
// failed. The coordinator is held only while the call is made. A
// cancellation of the asking task still ends it.
MainTask<bool> ask(std::weak_ptr<ZYLWindowsSignInCoordinator> weak, core::UUID session, std::string operation,
                   std::optional<int> scan, bool shifted) {
  MainTask<bool> call;
  {
    const auto coordinator = weak.lock();
    if (!coordinator) co_return false;
    call = coordinator->windowsKeyboard(session, std::move(operation), scan, shifted);
  }
  bool answer = false;
  bool failed = false;
  try {
    answer = co_await call;
  } catch (...) {
    failed = true;
  }
  if (failed && co_await platform::task::stopRequested()) throw CancellationError();
  co_return answer;
}

}  // namespace

std::shared_ptr<ZYLWindowsSignInPanelModel> ZYLWindowsSignInPanelModel::create(core::UUID session,
                                                                               std::function<void()> close) {
  return std::make_shared<ZYLWindowsSignInPanelModel>(Token{}, session, std::move(close));
}

ZYLWindowsSignInPanelModel::ZYLWindowsSignInPanelModel(Token, core::UUID session, std::function<void()> close)
    : session_(session),
      close_(std::move(close)),
      // Runs only from appeared() and setSession(), after create() returned.
      appearance_([this](const core::UUID& key) { return appearance(weak_from_this(), key); }) {}

void ZYLWindowsSignInPanelModel::setCoordinator(std::weak_ptr<ZYLWindowsSignInCoordinator> coordinator) {
  coordinator_ = std::move(coordinator);
}

void ZYLWindowsSignInPanelModel::setSession(core::UUID session) {
  session_ = session;
  appearance_.update(session);
}

void ZYLWindowsSignInPanelModel::appeared() { appearance_.shown(session_); }

void ZYLWindowsSignInPanelModel::disappeared() {
  if (!appearance_.visible()) return;
  appearance_.hidden();
  captured_ = false;
  changed();
  release(coordinator_, session_);
}

void ZYLWindowsSignInPanelModel::pressCharacter(std::size_t row, std::size_t position) {
  if (row >= kSignInKeyRows.size() || position >= kSignInKeyRows[row].plain.size()) return;
  send(kSignInKeyRows[row].firstScan + static_cast<int>(position));
}

void ZYLWindowsSignInPanelModel::pressShift() {
  if (!keysEnabled()) return;
  shifted_ = !shifted_;
  changed();
}

void ZYLWindowsSignInPanelModel::pressClose() {
  const auto close = close_;
  if (close) close();
}

void ZYLWindowsSignInPanelModel::send(int scan) {
  if (!captured_) return;
  if (sending_) return;
  if (coordinator_.expired()) return;
  sending_ = true;
  // A shift lasts for one key; the rows show their plain characters at once.
  const bool wasShifted = std::exchange(shifted_, false);
  changed();
  input(weak_from_this(), coordinator_, session_, scan, wasShifted);
}

std::string_view ZYLWindowsSignInPanelModel::rowText(std::size_t row) const {
  if (row >= kSignInKeyRows.size()) return {};
  return shifted_ ? kSignInKeyRows[row].shifted : kSignInKeyRows[row].plain;
}

std::string ZYLWindowsSignInPanelModel::shiftLabel() { return "Shift"; }
std::string ZYLWindowsSignInPanelModel::spaceLabel() { return ZYLCopy::text("Space", "Spasi"); }
std::string ZYLWindowsSignInPanelModel::deleteLabel() { return ZYLCopy::text("Delete", "Hapus"); }
std::string ZYLWindowsSignInPanelModel::enterLabel() { return "Enter"; }
std::string ZYLWindowsSignInPanelModel::closeLabel() { return ZYLCopy::text("Close", "Tutup"); }

void ZYLWindowsSignInPanelModel::changed() {
  const auto notify = onChange_;
  if (notify) notify();
}

MainTask<> ZYLWindowsSignInPanelModel::appearance(std::weak_ptr<ZYLWindowsSignInPanelModel> weak,
                                                  core::UUID session) {
  // The environment's coordinator at each step: the view may hand a new one.
  const auto coordinatorNow = [&weak] {
    const auto model = weak.lock();
    return model ? model->coordinator_ : std::weak_ptr<ZYLWindowsSignInCoordinator>();
  };
  // A cancellation (hidden, a new session, the model gone) ends the task
  // wherever it is: the remaining attempts are skipped and nothing closes.
  try {
    auto target = coordinatorNow();
    if (target.expired()) co_return;
    co_await ask(target, session, "show", std::nullopt, false);  // its answer is not used
    for (int attempt = 0; attempt < kCaptureAttempts; ++attempt) {
      target = coordinatorNow();
      const bool granted = co_await ask(target, session, "capture", std::nullopt, false);
      if (granted) {
        if (co_await platform::task::stopRequested()) co_return;
        if (const auto model = weak.lock()) {
          model->captured_ = true;
          model->changed();
        }
        co_return;
      }
      if (attempt + 1 < kCaptureAttempts) co_await platform::task::sleepFor(kCaptureRetryDelay);
    }
    if (co_await platform::task::stopRequested()) co_return;
    if (const auto model = weak.lock()) model->pressClose();
  } catch (const CancellationError&) {
  }
}

MainTask<> ZYLWindowsSignInPanelModel::input(std::weak_ptr<ZYLWindowsSignInPanelModel> weak,
                                             std::weak_ptr<ZYLWindowsSignInCoordinator> coordinator,
                                             core::UUID session, int scan, bool shifted) {
  bool applied = false;
  try {
    applied = co_await ask(std::move(coordinator), session, "input", scan, shifted);
  } catch (const CancellationError&) {
  }
  const auto model = weak.lock();
  if (!model) co_return;
  // Once the panel has gone the capture is false, so a late refusal closes nothing.
  if (!applied && model->captured_) model->pressClose();
  model->sending_ = false;
  model->changed();
}

MainTask<> ZYLWindowsSignInPanelModel::release(std::weak_ptr<ZYLWindowsSignInCoordinator> coordinator,
                                               core::UUID session) {
  try {
    co_await ask(std::move(coordinator), session, "release", std::nullopt, false);  // its answer is not used
  } catch (const CancellationError&) {
  }
}

}  // namespace zyl::ui
