#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <variant>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"

namespace zyl::host {
namespace {

using test::ScriptedHostService;

// A catalog whose loads wait until the test answers them, in any order.
class LatchedCatalog {
 public:
  using Answer = std::variant<std::vector<StreamSourceDescriptor>, std::string>;  // sources or an error text

  ~LatchedCatalog() {
    // No worker is left waiting behind the test.
    std::lock_guard lock(mutex_);
    for (auto& load : loads_) {
      if (!load.answered) load.promise.set_value(std::vector<StreamSourceDescriptor>{});
    }
  }
  std::function<std::vector<StreamSourceDescriptor>(StreamSourceMode)> function() {
    return [this](StreamSourceMode mode) {
      std::future<Answer> answer;
      {
        std::lock_guard lock(mutex_);
        loads_.push_back({mode});
        answer = loads_.back().promise.get_future();
      }
      auto value = answer.get();
      if (auto* error = std::get_if<std::string>(&value)) throw std::runtime_error(*error);
      return std::get<std::vector<StreamSourceDescriptor>>(std::move(value));
    };
  }
  // Waits (on the main thread, letting Qt run) until `count` loads began.
  bool waitForLoads(std::size_t count) {
    return QTest::qWaitFor([&] {
      std::lock_guard lock(mutex_);
      return loads_.size() >= count;
    });
  }
  StreamSourceMode mode(std::size_t index) {
    std::lock_guard lock(mutex_);
    return loads_.at(index).mode;
  }
  void answer(std::size_t index, Answer value) {
    std::lock_guard lock(mutex_);
    auto& load = loads_.at(index);
    load.answered = true;
    load.promise.set_value(std::move(value));
  }

 private:
  struct Load {
    StreamSourceMode mode;
    std::promise<Answer> promise{};
    bool answered = false;
  };
  std::mutex mutex_;
  std::deque<Load> loads_;
};

StreamSourceDescriptor source(StreamSourceMode mode, std::uint32_t display, std::optional<std::uint32_t> window,
                              std::string title) {
  StreamSourceDescriptor made;
  made.mode = mode;
  made.displayID = display;
  made.windowID = window;
  made.title = std::move(title);
  return made;
}

QStringList entries(const QComboBox* popup) {
  QStringList out;
  for (int i = 0; i < popup->count(); ++i) out << popup->itemText(i);
  return out;
}

class HostWindowSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::testApplication();
    HostLocalization::select(HostLanguagePreference::english);
    for (const auto* key : {"displayID", "windowID", "applicationBundleID"}) platform::UserDefaults::standard().remove(key);
  }
  void TearDown() override {
    for (const auto* key : {"displayID", "windowID", "applicationBundleID"}) platform::UserDefaults::standard().remove(key);
    HostLocalization::select(HostLanguagePreference::indonesian);
  }
  std::unique_ptr<HostWindowController> make(bool realCatalog = false) {
    HostWindowController::System system{nullptr, audio, nullptr};
    if (!realCatalog) system.sources = catalog.function();
    system.tunings = [](StreamVideoCodec, StreamEncoderMode) { return std::set<StreamEncoderTuning>{}; };
    return std::make_unique<HostWindowController>(service, true, std::move(system));
  }
  bool waitForStatus(HostWindowController& controller, const std::string& text) {
    return QTest::qWaitFor([&] { return controller.statusLabel->text().toStdString() == text; });
  }

  LatchedCatalog catalog;
  std::shared_ptr<ScriptedHostService> service = std::make_shared<ScriptedHostService>();
  std::shared_ptr<platform::SyntheticAudioSystem> audio = std::make_shared<platform::SyntheticAudioSystem>();
};

TEST_F(HostWindowSourcesTest, OnlyTheLatestLoadIsShownWhenAnEarlierOneFinishesLast) {
  const auto controller = make();
  controller->sourceModePopup->setCurrentIndex(0);
  controller->refreshSources();
  EXPECT_EQ(entries(controller->sourcePopup), QStringList{QString::fromStdString(Tr("mac_loading_native_sources"))});
  EXPECT_FALSE(controller->sourcePopup->isEnabled());
  EXPECT_FALSE(controller->refreshSourceButton->isEnabled());
  EXPECT_TRUE(controller->sourceItems.empty());

  controller->sourceModePopup->setCurrentIndex(2);
  controller->refreshSources();
  ASSERT_TRUE(catalog.waitForLoads(2));
  EXPECT_EQ(catalog.mode(0), StreamSourceMode::display);
  EXPECT_EQ(catalog.mode(1), StreamSourceMode::window);
  EXPECT_EQ(controller->sourceReloadGeneration, 2);

  catalog.answer(1, std::vector{source(StreamSourceMode::window, 1, 71, "Terminal · shell"),
                                source(StreamSourceMode::window, 1, 72, "Editor · notes")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->sourceItems.size() == 2; }));
  catalog.answer(0, std::vector{source(StreamSourceMode::display, 1, std::nullopt, "Desktop utama · 1280×720")});
  QTest::qWait(100);
  EXPECT_EQ(entries(controller->sourcePopup), (QStringList{"Terminal · shell", "Editor · notes"}));
  EXPECT_TRUE(controller->sourcePopup->isEnabled());
  EXPECT_TRUE(controller->refreshSourceButton->isEnabled());
  EXPECT_FALSE(controller->sourcePlaceholderKey.has_value());
  EXPECT_EQ(controller->qualityLabel->text(), "Terminal · shell");
}

TEST_F(HostWindowSourcesTest, EmptyListsAndFailuresLeaveAPlaceholderAndSayWhy) {
  const auto controller = make();
  controller->sourceModePopup->setCurrentIndex(2);
  controller->refreshSources();
  ASSERT_TRUE(catalog.waitForLoads(1));
  catalog.answer(0, std::vector<StreamSourceDescriptor>{});
  ASSERT_TRUE(waitForStatus(*controller, "No shareable Share window source is available"));
  EXPECT_EQ(controller->sourcePlaceholderKey, "mac_no_sources");
  EXPECT_EQ(entries(controller->sourcePopup), QStringList{QString::fromStdString(Tr("mac_no_sources"))});
  EXPECT_FALSE(controller->sourcePopup->isEnabled());
  EXPECT_TRUE(controller->refreshSourceButton->isEnabled());

  controller->refreshSources();
  ASSERT_TRUE(catalog.waitForLoads(2));
  catalog.answer(1, std::string("Tidak ada display aktif"));
  ASSERT_TRUE(waitForStatus(*controller, "Failed to load sources: Tidak ada display aktif"));
  EXPECT_EQ(controller->sourcePlaceholderKey, "mac_sources_failed");
  EXPECT_EQ(entries(controller->sourcePopup), QStringList{QString::fromStdString(Tr("mac_sources_failed"))});
  EXPECT_FALSE(controller->sourcePopup->isEnabled());
  EXPECT_TRUE(controller->sourceItems.empty());
}

TEST_F(HostWindowSourcesTest, ALoadFinishedWhileStreamingKeepsTheMenuDisabled) {
  const auto controller = make();
  controller->refreshSources();
  controller->setStreamingUI(true);
  ASSERT_TRUE(catalog.waitForLoads(1));
  catalog.answer(0, std::vector{source(StreamSourceMode::display, 1, std::nullopt, "Desktop utama · 1280×720")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->sourceItems.size() == 1; }));
  EXPECT_FALSE(controller->sourcePopup->isEnabled());
  EXPECT_FALSE(controller->refreshSourceButton->isEnabled());
}

TEST_F(HostWindowSourcesTest, TheStoredWindowIsSelectedAgainElseTheFirst) {
  struct Case {
    std::int64_t storedWindow;
    int selected;
  };
  std::size_t loads = 0;
  for (const auto& c : std::vector<Case>{{72, 1}, {99, 0}}) {
    platform::UserDefaults::standard().set("windowID", c.storedWindow);
    const auto controller = make();
    controller->sourceModePopup->setCurrentIndex(2);
    controller->refreshSources();
    ASSERT_TRUE(catalog.waitForLoads(++loads));
    catalog.answer(loads - 1, std::vector{source(StreamSourceMode::window, 1, 71, "A · one"),
                                          source(StreamSourceMode::window, 1, 72, "B · two")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->sourceItems.size() == 2; }));
    EXPECT_EQ(controller->sourcePopup->currentIndex(), c.selected) << c.storedWindow;
  }
}

TEST_F(HostWindowSourcesTest, RegionFieldsReadAsTheirLeastValues) {
  const auto controller = make();
  controller->regionXField->setText("-5");
  controller->regionYField->setText("10");
  controller->regionWidthField->setText("1");
  controller->regionHeightField->setText("0");
  EXPECT_EQ(controller->selectedRegion(), (StreamRegion{0, 10, 2, 2}));
}

TEST_F(HostWindowSourcesTest, TheXDisplayIsListedAndTheWindowShownIdleAndStreaming) {
  const auto controller = make(true);
  controller->sourceModePopup->setCurrentIndex(0);
  controller->refreshSources();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->sourceItems.empty(); }, 10000))
      << controller->statusLabel->text().toStdString();
  EXPECT_EQ(controller->sourcePopup->itemText(0), "Desktop utama · 1280×720");
  EXPECT_EQ(controller->sourceItems[0].nativeWidth, 1280);

  auto* window = controller->window();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  controller->refreshState();
  QTest::qWait(100);
  test::saveScreenshot(window->grab().toImage(), "main-window-idle");
  EXPECT_EQ(controller->phaseLabel->text().toStdString(), Tr("mac_phase_ready"));

  service->telemetry.state = "streaming";
  service->telemetry.width = 1280;
  service->telemetry.height = 720;
  service->telemetry.receiverFPS = 59.9;
  service->onSessionStarted();
  controller->refreshState();
  QTest::qWait(100);
  controller->refreshState();
  QTest::qWait(100);
  EXPECT_TRUE(controller->streaming);
  EXPECT_EQ(controller->phaseLabel->text().toStdString(), Tr("mac_phase_live"));
  EXPECT_EQ(controller->hostDashboardState.metrics[5], "1280×720");
  EXPECT_EQ(controller->castButton->text().toStdString(), Tr("mac_stop_streaming"));
  test::saveScreenshot(window->grab().toImage(), "main-window-streaming");
  window->hide();
}

}  // namespace
}  // namespace zyl::host
