// Review mode's capture run: the workspace's windows driven through a fixed
// list of states, each window's content written as a PNG file, once in the
// dark and once in the light appearance, then everything put back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "platform/log.hpp"
#include "platform/unique_fd.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace task = platform::task;

namespace {

constexpr std::string_view kLogCategory = "player";
constexpr auto kSettle = 250ms;  // for the window to come to the front and draw
constexpr WindowSize kPageMinimum{760, 560};
constexpr WindowSize kManagerSize{1040, 760};
constexpr WindowSize kSettingsSize{1040, 720};
constexpr WindowSize kSessionMinimum{640, 360};
constexpr WindowSize kSessionSize{1280, 760};

constexpr const char* kAppearances[] = {"dark", "light"};

struct CategoryIcon {
  SettingsCategory category;
  const char* icon;
};
constexpr CategoryIcon kCategories[] = {
    {SettingsCategory::general, "settings-2"},  {SettingsCategory::video, "monitor"},
    {SettingsCategory::input, "keyboard"},      {SettingsCategory::shortcuts, "captions"},
    {SettingsCategory::access, "shield-check"}, {SettingsCategory::network, "wifi"},
    {SettingsCategory::diagnostics, "activity"},
};

struct ToolIcon {
  PlayerTool tool;
  const char* icon;
};
constexpr ToolIcon kTools[] = {
    {PlayerTool::devices, "gamepad-2"},
    {PlayerTool::diagnostics, "activity"},
    {PlayerTool::permissions, "shield-check"},
};

struct GateName {
  SessionGate gate;
  const char* name;
};
constexpr GateName kGates[] = {
    {SessionGate::permission, "permission"}, {SessionGate::reconnect, "reconnect"},
    {SessionGate::source, "source"},         {SessionGate::identity, "identity"},
    {SessionGate::revoked, "revoked"},       {SessionGate::unknown, "unknown"},
};

// write may take fewer bytes than asked, so the loop continues from where it stopped. An
// interrupted call is repeated; a result of 0 counts as failure, since retrying it could loop
// forever.
bool writeAll(int fd, const std::string& data) {
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// `data` as <folder>/<name>.png through a temporary name; a link in either
// place is not followed. Any failure leaves no file behind.
void writeImage(const fs::path& folder, const std::string& name, const std::string& data) {
  const fs::path target = folder / (name + ".png");
  // In the same folder as the target, so the rename stays on one file system and replaces an older
  // image in one step: ".dark-manager.png.partial" becomes "dark-manager.png".
  const fs::path temporary = folder / ("." + name + ".png.partial");
  {
    // O_TRUNC clears what an interrupted run may have left under the temporary name.
    platform::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return;
    // Synced before the rename, so that the final name does not come to stand for data that never
    // reached the disk.
    if (!writeAll(fd.get(), data) || ::fsync(fd.get()) != 0) {
      ::unlink(temporary.c_str());
      return;
    }
  }
  // The block above has closed the descriptor by now.
  if (::rename(temporary.c_str(), target.c_str()) != 0) ::unlink(temporary.c_str());
}

// One capture: the window under `key` to the front, a moment to draw, then
// its content into the folder. No window, no content or a failed write
// skips this file only.
PlayerWorkspace::Task<> captureWindow(std::weak_ptr<PlayerWorkspace> weak, std::string key, fs::path folder,
                                      std::string name) {
  {
    // Held only for this block, so the pause below does not keep the workspace alive; it is locked
    // again afterwards.
    const auto self = weak.lock();
    if (!self || !self->windows->isOpen(key)) co_return;
    self->windows->focusWindow(key);
  }
  co_await task::sleepFor(kSettle);
  const auto self = weak.lock();
  if (!self) co_return;
  if (const auto image = self->windows->capturePNG(key)) writeImage(folder, name, *image);
}

}  // namespace

// Outside review mode captureRun is not set here. The closure holds the workspace weakly, as the
// workspace stores it.
void PlayerWorkspace::installCaptureRun() {
  if (!isReview) return;
  const std::weak_ptr<PlayerWorkspace> weak = weak_from_this();
  captureRun = [weak](const std::string& folder) {
    if (const auto self = weak.lock()) self->captureReview(folder);
  };
}

void PlayerWorkspace::captureReview(const std::string& folder) {
  std::error_code ignored;
  // An existing folder is no error. A real failure shows up later, when the images cannot be
  // opened and are skipped.
  fs::create_directories(folder, ignored);
  // The member holds the task, which is still running when this call returns.
  reviewCapture_ = captureReviewTask(weak_from_this(), fs::path(folder));
}

// Drives one window at a time, changing the state and then waiting for the shot. Each appearance
// gives up to 24 images (2 manager, 8 settings, 5 session, 6 gate, 3 tool); two appearances and
// the empty manager make 49, with at least 49 × 250 ms, about 12 seconds, of pauses.
PlayerWorkspace::Task<> PlayerWorkspace::captureReviewTask(std::weak_ptr<PlayerWorkspace> weak, fs::path folder) {
  // Runs `change` on the workspace while it exists.
  const auto with = [&weak](const auto& change) {
    const auto self = weak.lock();
    if (self) change(*self);
    return self != nullptr;
  };
  const auto shot = [&weak, &folder](std::string key, std::string name) {
    return captureWindow(weak, std::move(key), folder, std::move(name));
  };
  // Kept for the last step, which puts the appearance and the computers back.
  std::string appearance;
  std::vector<PlayerComputer> remembered;
  std::string s;
  if (!with([&](PlayerWorkspace& self) {
        appearance = self.draft_.current()->appearance;
        remembered = *self.computers_.current();
        // The shots need a computer to open. `remembered` stays empty in this case, so the end of
        // the run removes the samples again.
        if (remembered.empty()) {
          self.set(self.computers_, reviewComputers());
          self.set(self.selected_, reviewComputers().front().id);
        }
        // Read after the samples are in, so it names a computer in the list.
        s = *self.selected_.current();
      }))
    co_return;
  const std::string sessionWindow = sessionKey(s);

  for (const std::string a : kAppearances) {
    // 1–2. The manager, at its size and its smallest.
    if (!with([&](PlayerWorkspace& self) {
          // Only the draft changes; the saved preferences keep their appearance during the run.
          PlayerPreferences draft = *self.draft_.current();
          draft.appearance = a;
          self.set(self.draft_, std::move(draft));
          self.applyAppearance();
          self.showManager();
        }))
      co_return;
    co_await shot("manager", a + "-manager");
    if (!with([](PlayerWorkspace& self) { self.windows->setContentSize("manager", kPageMinimum); })) co_return;
    co_await shot("manager", a + "-manager-minimum");
    // 3–4. Each settings page, then the video page at its smallest.
    if (!with([](PlayerWorkspace& self) {
          // Back to the normal size before moving on, so the next appearance does not start with
          // the smallest window.
          self.windows->setContentSize("manager", kManagerSize);
          self.showSettings();
        }))
      co_return;
    for (const CategoryIcon& page : kCategories) {
      if (!with([&page](PlayerWorkspace& self) { self.set(self.settingsCategory_, page.category); })) co_return;
      // The icon's name goes into the file name: the video page in dark becomes
      // "dark-settings-monitor.png".
      co_await shot("settings", a + "-settings-" + page.icon);
    }
    if (!with([](PlayerWorkspace& self) {
          // The loop above ends on the diagnostics page, so the video page has to be chosen again.
          self.set(self.settingsCategory_, SettingsCategory::video);
          self.windows->setContentSize("settings", kPageMinimum);
        }))
      co_return;
    co_await shot("settings", a + "-settings-minimum");
    // 5–9. The session window in its shapes.
    if (!with([&](PlayerWorkspace& self) {
          self.windows->setContentSize("settings", kSettingsSize);
          self.openSession(s);
        }))
      co_return;
    co_await shot(sessionWindow, a + "-session");
    if (!with([&](PlayerWorkspace& self) { self.edit(s, [](ReviewSession& open) { open.compact = true; }); }))
      co_return;
    co_await shot(sessionWindow, a + "-session-compact");
    if (!with([&](PlayerWorkspace& self) {
          // The compact shape is undone as the toolbar moves; otherwise the shapes would add up
          // from shot to shot.
          self.edit(s, [](ReviewSession& open) {
            open.compact = false;
            open.toolbarBottom = true;
          });
        }))
      co_return;
    co_await shot(sessionWindow, a + "-session-bottom");
    if (!with([&](PlayerWorkspace& self) {
          self.edit(s, [](ReviewSession& open) { open.toolbarBottom = false; });
          self.windows->setContentSize(sessionWindow, kSessionMinimum);
        }))
      co_return;
    co_await shot(sessionWindow, a + "-session-minimum");
    if (!with([&](PlayerWorkspace& self) {
          // The size is restored along with the pause, so the paused and gate shots show the
          // window at full size.
          self.windows->setContentSize(sessionWindow, kSessionSize);
          self.edit(s, [](ReviewSession& open) {
            open.paused = true;
            open.inputCaptured = false;
          });
        }))
      co_return;
    co_await shot(sessionWindow, a + "-session-paused");
    // 10–11. Each gate over the running session.
    if (!with([&](PlayerWorkspace& self) {
          // The pause ends but the input stays released, so each gate appears over a running
          // session that captures nothing.
          self.edit(s, [](ReviewSession& open) {
            open.paused = false;
            open.inputCaptured = false;
          });
        }))
      co_return;
    for (const GateName& gate : kGates) {
      // Each gate replaces the one before it; the normal gate returns only after the last, before
      // the tools are shown.
      if (!with([&](PlayerWorkspace& self) { self.edit(s, [&gate](ReviewSession& open) { open.gate = gate.gate; }); }))
        co_return;
      co_await shot(sessionWindow, a + "-session-" + gate.name);
    }
    if (!with([&](PlayerWorkspace& self) {
          self.edit(s, [](ReviewSession& open) { open.gate = SessionGate::normal; });
        }))
      co_return;
    // 12. The tools.
    for (const ToolIcon& tool : kTools) {
      if (!with([&](PlayerWorkspace& self) { self.showTool(tool.tool, s); })) co_return;
      // The key has to match the one showTool opens the window under; under another key
      // captureWindow finds nothing open and skips the shot.
      co_await shot("tool:" + std::string(rawValue(tool.tool)) + ":" + s, a + "-tool-" + tool.icon);
    }
    // 13. A request of the computer, as the manager's button makes it.
    if (!with([&](PlayerWorkspace& self) {
          self.showRequest(s);
          self.request(s);
        }))
      co_return;
  }

  // 6. The manager without computers.
  if (!with([](PlayerWorkspace& self) {
        // Taken once, after the loop, in the light appearance that ran last.
        self.set(self.computers_, std::vector<PlayerComputer>{});
        self.showManager();
      }))
    co_return;
  co_await shot("manager", "empty");

  // 7. Back as it was, but `selected` and `settingsCategory`.
  with([&](PlayerWorkspace& self) {
    // Last use of the remembered list, so it is moved. The appearance goes back into whatever the
    // draft now holds, keeping its other fields.
    self.set(self.computers_, std::move(remembered));
    PlayerPreferences draft = *self.draft_.current();
    draft.appearance = appearance;
    self.set(self.draft_, std::move(draft));
    self.applyAppearance();
    for (const auto& key : self.windows->keys()) {
      // The manager stays open; the windows opened for the shots close before the session state
      // they show is reset.
      if (key != "manager") self.windows->closeWindow(key);
    }
    self.set(self.results_, std::map<std::string, std::string>{});
    self.set(self.state_, ReviewSessionState{});
    self.showManager();
  });
  // Printed even if single images were skipped, so it marks the end of the run and not the success
  // of every file.
  std::cout << "UI review captures: " << folder.string() << std::endl;
  platform::log::notice(kLogCategory, "review captures written to " + folder.string());
}

}  // namespace zyl::player
