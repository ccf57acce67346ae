// The player's settings screen on Qt's offscreen platform over a real
// workspace (its windows recorded, its codec table fed an empty stored
// matrix): every page with its title and controls, and pictures of them;
// controls writing the draft and the footer following; the embedded form;
// the footer's buttons; the language switch and the sidebar following a
// category set elsewhere; the diagnostics page in and out of review.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/codec_matrix_view.hpp"
#include "stream-host/window/settings_sidebar.hpp"
#include "stream-host/window/symbols.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/window/field_row.hpp"
#include "stream-player/window/page_heading.hpp"
#include "stream-player/window/player_settings_sidebar.hpp"
#include "stream-player/window/player_settings_view.hpp"
#include "stream-player/window/tests/helpers/player_view_fixture.hpp"
#include "stream-player/window/tests/helpers/widget_texts.hpp"
#include "stream-player/workspace/tests/support/workspace_fixture.hpp"

namespace zyl::player {
namespace {

using host::HostAppearancePreference;
using host::HostLanguagePreference;
using host::HostLocalization;
using window_test::saveScreenshot;
using window_test::showsText;
using window_test::tr;

// The first function does nothing and the second answers any profile with a default-built matrix,
// so what the codec table shows doesn't depend on the machine that runs the test.
host::CodecMatrixSource emptyStore() {
  return {[](const host::RuntimeCodecProfile&) {}, [](const host::RuntimeCodecProfile&) { return host::RuntimeCodecMatrix{}; }};
}

// The page's own controls of a kind, in creation order; the codec table's
// are its own.
template <class W>
std::vector<W*> visible(const QWidget& root) {
  // findChildren() goes through all levels and so also returns what lies inside the codec table.
  // Leaving that out keeps the counts and the fixed positions used by the tests tied to the page's
  // own controls.
  std::vector<W*> found;
  for (auto* widget : root.findChildren<W*>()) {
    bool inTable = false;
    // Climbs from the widget to the root and marks it if the table is on the way. The test is on
    // the C++ type, which works whether or not the table class has a Qt meta-object of its own.
    for (auto* up = widget->parentWidget(); up && up != &root; up = up->parentWidget()) {
      if (dynamic_cast<host::RuntimeCodecMatrixView*>(up)) inTable = true;
    }
    // Visible relative to the root: a control counts if nothing between it and the root is hidden,
    // even when the root itself isn't on screen.
    if (!inTable && widget->isVisibleTo(&root)) found.push_back(widget);
  }
  return found;
}

// Needs the exact text on a visible box outside the codec table, so a partial match doesn't count.
bool showsToggle(const QWidget& root, const std::string& text) {
  for (auto* box : visible<QCheckBox>(root)) {
    if (box->text().toStdString() == text) return true;
  }
  return false;
}

// The player's sidebar wraps the host's, which holds the rows; hence the two steps to reach them.
std::vector<std::string> sidebarTitles(const PlayerSettingsView& view) {
  std::vector<std::string> titles;
  for (const auto& item : view.sidebar->sidebar->items()) titles.push_back(item.title);
  return titles;
}

class PlayerSettingsViewTest : public window_test::PlayerViewFixture<test::WorkspaceFixture> {
 protected:
  // The chosen language outlives a test, and some tests switch to English. Going back to
  // Indonesian here keeps the next one from starting in the wrong language, even after a failed
  // assertion.
  void TearDown() override {
    HostLocalization::select(HostLanguagePreference::indonesian);
    PlayerViewFixture::TearDown();
  }
  // Builds the stand-alone form unless unified is set, which gives the embedded one without a
  // footer. The caller owns the view and has to keep it for as long as it uses pointers to its
  // controls.
  std::unique_ptr<PlayerSettingsView> view(const std::shared_ptr<PlayerWorkspace>& workspace, bool unified = false) {
    auto made = std::make_unique<PlayerSettingsView>(workspace, unified, nullptr, emptyStore());
    showAt(*made, 1040, 720);
    return made;
  }
  // Goes through the workspace and not through a click in the sidebar, then waits, so that the
  // page has been exchanged before the caller reads it.
  void show(const std::shared_ptr<PlayerWorkspace>& workspace, SettingsCategory category) {
    workspace->setSettingsCategory(category);
    settle();
  }
};

TEST_F(PlayerSettingsViewTest, EveryPageShowsItsTitleAndControlsInPictures) {
  struct Page {
    SettingsCategory category;
    const char* name;  // the picture's
    const char* text;  // one text the page shows, looked up
    int pickers;
    int toggles;
  };
  // The counts are for visible controls outside the codec table. Video, for example, must have
  // five pickers and one toggle, while its table is counted separately below.
  const std::vector<Page> pages{
      {SettingsCategory::general, "general",
       "Menutup daftar komputer mempertahankan jendela sesi dan menu bar. Stop sesi dan Keluar selalu meminta "
       "konfirmasi.",
       0, 0},
      {SettingsCategory::video, "video", "Pengaturan streaming", 5, 1},
      {SettingsCategory::input, "input", "Gamepad: perangkat lokal → slot P1–P4 → device Host.", 0, 2},
      {SettingsCategory::shortcuts, "shortcuts", "Lepas input, luaskan kontrol", 0, 0},
      {SettingsCategory::access, "access", "Persetujuan per sesi", 0, 0},
      {SettingsCategory::network, "network", "LAN / VPN", 0, 0},
      {SettingsCategory::diagnostics, "diagnostics", "ZYL Stream Player untuk Linux", 0, 0},
  };
  // Checked once for all rows, because a symbol without a path would fail none of the text checks
  // and could only be noticed in the pictures.
  for (const auto& row : settingsCategoryRows()) {
    EXPECT_FALSE(host::symbolPath(row.symbol).empty()) << "the sidebar draws " << row.symbol;
  }
  auto workspace = make();
  for (const bool dark : {false, true}) {
    host::apply(dark ? HostAppearancePreference::dark : HostAppearancePreference::light);
    // The view is new for each appearance but the workspace is shared, so the second pass begins
    // on the category where the first one ended.
    auto page = view(workspace);
    for (const auto& expected : pages) {
      show(workspace, expected.category);
      // The category's raw value is also the key of its title, so the expected title is looked up
      // and not written into the table.
      const std::string title = tr(std::string(rawValue(expected.category)).c_str());
      EXPECT_EQ(page->heading()->title->text().toStdString(), title) << expected.name;
      EXPECT_EQ(page->heading()->subtitle->text().toStdString(),
                tr("Preferensi berlaku untuk sesi baru. Izin Host tetap terpisah."));
      EXPECT_TRUE(showsText(*page->page(), tr(expected.text))) << expected.name;
      EXPECT_EQ(static_cast<int>(visible<QComboBox>(*page->page()).size()), expected.pickers) << expected.name;
      EXPECT_EQ(static_cast<int>(visible<QCheckBox>(*page->page()).size()), expected.toggles) << expected.name;
      // The table is counted by a cast on the C++ type. findChildren() compares meta-objects and
      // would count plain widgets too if the table class declared none of its own.
      const auto widgets = page->page()->findChildren<QWidget*>();
      EXPECT_EQ(std::count_if(widgets.begin(), widgets.end(),
                              [](QWidget* w) { return dynamic_cast<host::RuntimeCodecMatrixView*>(w) != nullptr; }),
                expected.category == SettingsCategory::video ? 1 : 0)
          << expected.name;
      EXPECT_EQ(page->sidebar->sidebar->selectedIndex(), settingsCategoryRow(expected.category));
      saveScreenshot(*page, std::string("settings-") + expected.name + (dark ? "-dark" : "-light"));
    }
  }
  // From here on the views are built in English, and the video page stands for the rest.
  HostLocalization::select(HostLanguagePreference::english);
  for (const bool dark : {false, true}) {
    host::apply(dark ? HostAppearancePreference::dark : HostAppearancePreference::light);
    auto page = view(workspace);
    show(workspace, SettingsCategory::video);
    EXPECT_TRUE(showsText(*page->page(), "Streaming settings"));
    EXPECT_TRUE(showsToggle(*page->page(), "Show session statistics"));
    saveScreenshot(*page, std::string("settings-video-en") + (dark ? "-dark" : "-light"));
  }
}

TEST_F(PlayerSettingsViewTest, ControlsWriteTheirFieldAndTheFooterFollows) {
  auto workspace = make();
  auto page = view(workspace);
  show(workspace, SettingsCategory::video);
  EXPECT_EQ(page->savedState->text().toStdString(), "Tersimpan");
  EXPECT_FALSE(page->applyButton->isEnabled());

  // These pointers are used again after an apply and a draft set from outside, so the test also
  // relies on the page updating its pickers in place and not replacing them.
  auto pickers = visible<QComboBox>(*page->page());
  ASSERT_GE(pickers.size(), 5u);
  // In page order: resolution, frame rate, codec, bitrate, scaling.
  EXPECT_EQ(pickers[0]->currentText().toStdString(), "Otomatis");
  EXPECT_EQ(pickers[0]->itemText(3).toStdString(), "2560 \u00d7 1440");
  EXPECT_EQ(pickers[1]->currentText().toStdString(), "60");
  EXPECT_EQ(pickers[3]->currentText().toStdString(), "Otomatis");
  // Qt emits activated only for a choice by the user, so setCurrentIndex() would not do. Entry 2
  // is Full HD, one before the entry read above, and is stored as "1920x1080" without the spaces
  // of the label.
  Q_EMIT pickers[0]->activated(2);
  settle();
  PlayerPreferences expected;
  expected.streaming.resolution = "1920x1080";
  // Comparing the whole struct shows that the picker wrote its own field and left all others at
  // their defaults.
  EXPECT_EQ(*workspace->draft.current(), expected);
  EXPECT_EQ(*workspace->preferences.current(), PlayerPreferences{}) << "nothing stored yet";
  EXPECT_EQ(page->savedState->text().toStdString(), "Belum disimpan");
  EXPECT_TRUE(page->applyButton->isEnabled());

  // Two edits before one wait. The expected draft still holds the resolution chosen earlier, so
  // neither edit may start from an old copy and undo another.
  Q_EMIT pickers[4]->activated(2);
  visible<QCheckBox>(*page->page()).front()->click();
  settle();
  expected.scaling = "Stretch";
  expected.statistics = true;
  EXPECT_EQ(*workspace->draft.current(), expected);

  page->applyButton->click();
  settle();
  // Only now does the draft reach the stored preferences. With both equal again, the button is
  // disabled and the state reads as saved.
  EXPECT_EQ(*workspace->preferences.current(), expected);
  EXPECT_EQ(page->savedState->text().toStdString(), "Tersimpan");
  EXPECT_FALSE(page->applyButton->isEnabled());

  // A draft changed elsewhere (a reset) shows in the controls.
  PlayerPreferences outside = expected;
  outside.streaming.codec = "av1";
  workspace->setDraft(outside);
  settle();
  EXPECT_EQ(pickers[2]->currentText().toStdString(), "AV1");

  show(workspace, SettingsCategory::input);
  auto toggles = visible<QCheckBox>(*page->page());
  ASSERT_EQ(toggles.size(), 2u);
  EXPECT_FALSE(toggles[0]->isChecked());  // relative mouse
  EXPECT_TRUE(toggles[1]->isChecked());   // cursor
  // Only the first toggle is clicked. The cursor must keep its default of on, which shows that the
  // two aren't wired to the same field.
  toggles[0]->click();
  settle();
  EXPECT_TRUE(workspace->draft.current()->relativeMouse);
  EXPECT_TRUE(workspace->draft.current()->cursor);
}

TEST_F(PlayerSettingsViewTest, TheEmbeddedFormHasNoFooter) {
  auto workspace = make();
  auto page = view(workspace, true);
  EXPECT_EQ(page->footer, nullptr);
  const auto buttons = window_test::visibleButtons(*page);
  // Looked for by their translated labels, as the user would see them, in addition to the null
  // footer above.
  for (const char* absent : {"Terapkan", "Tutup", "Reset kategori…"}) {
    EXPECT_EQ(std::find(buttons.begin(), buttons.end(), tr(absent)), buttons.end()) << absent;
  }
  EXPECT_FALSE(showsText(*page, "Tersimpan"));
}

TEST_F(PlayerSettingsViewTest, FooterButtonsGoThroughTheWorkspace) {
  auto workspace = make();
  auto page = view(workspace);
  page->closeButton->click();
  EXPECT_TRUE(windows->calls.empty()) << "no settings window: nothing";
  page->resetButton->click();
  ASSERT_EQ(windows->alerts.size(), 1u);
  EXPECT_EQ(windows->alerts.back().key, "") << "modal without the window";
  // Answers the open alert so that the next reset starts with none waiting. Button 0 is the
  // cancelling one, so nothing is reset.
  windows->answer(0);

  // From here the workspace can find a window under this key, so the alert is tied to it and
  // closing has something to close.
  windows->registerWindow("settings", std::make_shared<PlayerWindow>());
  page->resetButton->click();
  EXPECT_EQ(windows->alerts.back().key, "settings");
  windows->answer(0);
  page->closeButton->click();
  // Searched for and not compared as a whole list, since the reset and the alerts may have left
  // calls of their own before it.
  EXPECT_NE(std::find(windows->calls.begin(), windows->calls.end(), "perform close settings"), windows->calls.end());
}

TEST_F(PlayerSettingsViewTest, ALanguageSwitchRelabelsWhatIsLookedUpOnly) {
  auto workspace = make();
  auto page = view(workspace);
  show(workspace, SettingsCategory::video);
  // The count before the switch. Only its growth matters, as building the view and changing the
  // category may already have added to it.
  const int replaced = page->sidebar->replacements();
  EXPECT_EQ(sidebarTitles(*page).front(), "Umum");

  HostLocalization::select(HostLanguagePreference::english);
  settle();
  EXPECT_EQ(sidebarTitles(*page), (std::vector<std::string>{"General", "Video & audio", "Input & devices", "Shortcut",
                                                            "Access & sharing", "Network", "Diagnostics & about"}));
  // One switch of language must exchange the rows once, not once for each row or each refresh.
  EXPECT_EQ(page->sidebar->replacements(), replaced + 1);
  EXPECT_EQ(page->heading()->subtitle->text().toStdString(),
            "Preferences apply to new sessions. Host permission remains separate.");
  EXPECT_TRUE(showsText(*page->page(), "Streaming settings"));
  EXPECT_EQ(page->resetButton->text().toStdString(), "Reset category…");
  // Fetched after the switch, so the labels are read from the controls the page has now.
  auto pickers = visible<QComboBox>(*page->page());
  EXPECT_EQ(pickers[0]->currentText().toStdString(), "Auto");
  EXPECT_EQ(pickers[4]->itemText(0).toStdString(), "Fit");
  // Publishes an unchanged draft and then forces a refresh. Neither alters a title, so the sidebar
  // must leave its rows alone.
  workspace->setDraft(*workspace->draft.current());
  page->refresh();
  EXPECT_EQ(page->sidebar->replacements(), replaced + 1) << "same titles: rows kept";

  show(workspace, SettingsCategory::shortcuts);
  // Still Indonesian although the language is English: this text isn't looked up, and the same
  // holds for the alert's message and buttons below.
  EXPECT_TRUE(showsText(*page->page(), "Lepas input, luaskan kontrol"));
  EXPECT_TRUE(showsText(*page->page(), "Player Settings"));
  page->resetButton->click();
  EXPECT_EQ(windows->alerts.back().message, "Reset kategori Shortcut?");
  EXPECT_EQ(windows->alerts.back().buttons, (std::vector<std::string>{"Batal", "Reset kategori"}));
  windows->answer(0);

  // The highlighted row follows a category set elsewhere, and a row picked
  // there sets the category.
  workspace->setSettingsCategory(SettingsCategory::network);
  settle();
  // Rows count from 0, so the network is row 5, the sixth of the seven titles above.
  EXPECT_EQ(page->sidebar->sidebar->selectedIndex(), 5);
  EXPECT_EQ(page->heading()->title->text().toStdString(), "Network");
  // Calls the handler that a picked row would call. Row 2 is the input category, and the change
  // has to reach both the workspace and the heading.
  page->sidebar->sidebar->onSelection(2);
  settle();
  EXPECT_EQ(*workspace->settingsCategory.current(), SettingsCategory::input);
  EXPECT_EQ(page->heading()->title->text().toStdString(), "Input & devices");
}

TEST_F(PlayerSettingsViewTest, DiagnosticsInReviewAndOutside) {
  // The test program may have no version set, in which case the page is expected to show
  // "development" in its place.
  const std::string version = QCoreApplication::applicationVersion().toStdString();
  auto normal = make();
  auto page = view(normal);
  show(normal, SettingsCategory::diagnostics);
  EXPECT_TRUE(showsText(*page->page(), "Versi " + (version.empty() ? std::string("development") : version)));
  EXPECT_FALSE(showsText(*page->page(), "UI review \u00b7 F2 \u2192 Linux"));

  auto review = make(true);
  auto reviewPage = view(review);
  show(review, SettingsCategory::diagnostics);
  EXPECT_TRUE(showsText(*reviewPage->page(), "UI review \u00b7 F2 \u2192 Linux"));
  EXPECT_TRUE(showsText(*reviewPage->page(),
                        "Tidak ada perubahan pada aplikasi Host, driver, izin sistem, trust atau TLS."));
  // The review note has to replace the version line, not stand beside it, so no label on the page
  // may begin with that word.
  for (auto* label : reviewPage->page()->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().startsWith("Versi ")) << label->text().toStdString();
  }
}

TEST_F(PlayerSettingsViewTest, TheSettingsWindowContentIsTheStandAloneForm) {
  auto workspace = make();
  // The same kind of request a settings window is opened with, filled in by hand so that no window
  // is needed.
  WindowRequest request;
  request.key = "settings";
  request.title = "Player Settings";
  request.size = {1040, 720};
  request.content.kind = WindowContent::Kind::settings;
  // content() returns a function, which is then called with the request. It gives back a bare
  // pointer without a parent, so the test takes ownership.
  std::unique_ptr<QWidget> made(PlayerSettingsView::content(workspace)(request));
  auto* settings = dynamic_cast<PlayerSettingsView*>(made.get());
  // The lines below dereference the result of the cast, so the test has to stop here if another
  // kind of widget was made.
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(settings->unified);
  EXPECT_NE(settings->footer, nullptr);
  EXPECT_EQ(settings->size(), QSize(1040, 720));
}

}  // namespace
}  // namespace zyl::player
