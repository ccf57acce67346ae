// The draft's streaming issue over a real codec inspection and the engine's
// own verdict, saving the draft, the appearance it previews, and the
// question before the settings window closes over unsaved changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/codecs/codec_inspection.hpp"
#include "stream-host/codecs/inspection_grid.hpp"
#include "stream-host/codecs/tests/helpers/fake_probe_runner.hpp"
#include "stream-player/workspace/tests/support/workspace_fixture.hpp"

namespace zyl::player {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using Issue = PlayerWorkspace::StreamingIssue;

}  // namespace

// Lets GoogleTest print an issue as its severity and quoted text when a comparison fails. It sits
// outside the unnamed namespace because the printer is looked up by argument-dependent lookup, in
// the namespace of the argument's type, here zyl::player.
void PrintTo(const PlayerWorkspace::StreamingIssue& issue, std::ostream* out) {
  *out << (issue.blocking ? "blocking " : "note ") << '"' << issue.text << '"';
}

namespace {

// The inventory is stored and awaited under this same string that the fixture's CodecInspection is
// built with. A difference between them would leave the stored report under a context the
// inspection is not answering for.
constexpr const char* kContext = "inventory-v1|linux|test|recipe|device";

// Decodes H.264, never HEVC or AV1.
std::uint32_t h264Only(host::RuntimeVideoCodec codec, host::RuntimeCodecOperation operation,
                       const host::RuntimeCodecProfile&) {
  // Only decoding is refused. Other operations report support for every codec, so an issue raised
  // over this report comes from the decoders alone.
  if (operation == host::RuntimeCodecOperation::decode && codec != host::RuntimeVideoCodec::h264)
    return ZYLCodecSupportUnsupported;
  return ZYLCodecSupportSupported;
}

// One language's expected wording. The two constants below fill the fields by position, so
// reordering these names silently swaps the texts.
struct Texts {
  std::string policy, decoder, inspection, unverified, bitrate;
};
// Compared as whole strings with what the workspace returns, so a changed word in the catalog must
// be changed here too.
const Texts kIndonesian{
    "Kombinasi resolusi, FPS, dan codec ini melampaui batas kebijakan media.",
    "Decoder video yang diperlukan tidak tersedia pada Player ini.",
    "Pemeriksaan codec sedang berjalan.",
    "Profil decoder belum terverifikasi. Jalankan Recheck codecs di Diagnostics.",
    "Plafon bitrate ini di bawah profil standar untuk resolusi dan FPS yang dipilih. Aktifkan Bitrate otomatis atau "
    "naikkan plafon.",
};
const Texts kEnglish{
    "This resolution, frame rate and codec combination exceeds media policy limits.",
    "The required video decoder is unavailable on this Player.",
    "Codec inspection is in progress.",
    "Profil decoder belum terverifikasi. Jalankan Recheck codecs di Diagnostics.",
    "This bitrate cap is below the standard profiles for the selected resolution and frame rate. Turn on Automatic "
    "bitrate or raise the cap.",
};

// Builds one row's preferences. In the table below a limit of 0 never brings the bitrate note,
// while 10 at 1920x1080 and 60 frames per second does.
PlayerStreamingPreferences streaming(const char* resolution, std::int64_t fps, const char* codec, std::int64_t limit) {
  PlayerStreamingPreferences value;
  value.resolution = resolution;
  value.fps = fps;
  value.codec = codec;
  value.bitrateLimitMbps = limit;
  return value;
}

// Joins a workspace to a codec inspection owned by the test. A test calls storeInventory() when it
// needs verified codecs and leaves it out to have nothing verified; player() then makes a
// workspace whose two codec hooks read this fixture, so the workspace must not use them after the
// fixture is gone.
class WorkspacePreferences : public test::WorkspaceFixture {
 protected:
  // The language is selected for the whole process, not per workspace, so it is set before each
  // test and put back afterwards; StreamingIssues leaves English selected when its loops end.
  void SetUp() override { host::HostLocalization::select(host::HostLanguagePreference::indonesian); }
  void TearDown() override {
    host::HostLocalization::select(host::HostLanguagePreference::indonesian);
    test::WorkspaceFixture::TearDown();
  }

  // The device's report of h264Only, probed once for the suite.
  static const std::string& storedData() {
    // A function-local static runs its initializer once, so later tests in the same process reuse
    // the report instead of probing again.
    static const std::string data = [] {
      host::test::FakeProbeRunner runner(h264Only);
      return host::runInspection(runner, std::nullopt).data();
    }();
    return data;
  }
  void storeInventory() {
    const std::string data = storedData();
    // The probe result is handed over ready-made, and the closure owns its copy of the text.
    // Storing may finish later than this call, hence the wait before any workspace asks. A failed
    // assertion returns from this helper only, not from the calling test.
    inspection.inventory().start(kContext, true, [data] { return data; });
    ASSERT_TRUE(inspection.inventory().wait(kContext, 60));
  }

  // A workspace answering from this test's inspection.
  std::shared_ptr<PlayerWorkspace> player(bool review = false) {
    auto made = make(review);
    // The flag lets a case claim a running inspection without starting one; otherwise the real
    // inspection answers.
    made->inspectionChecking = [this] { return inspecting || inspection.inspectionChecking(); };
    made->detectDecoders = [this](const host::RuntimeCodecProfile& profile) {
      // Counted before the codecs are asked, so a test can prove that a path never got this far.
      ++detections;
      return inspection.detect(profile, false, true, false);
    };
    return made;
  }
  // Changes only the streaming part of a copy of the current draft, so the other preferences keep
  // their values and cannot influence the issue.
  static void draftStreaming(PlayerWorkspace& workspace, PlayerStreamingPreferences value) {
    PlayerPreferences draft = *workspace.draft.current();
    draft.streaming = std::move(value);
    workspace.setDraft(std::move(draft));
  }
  std::optional<Json> stored() { return suite().object(PlayerWorkspace::kPreferencesKey); }

  // Must stay declared before the inspection: members are initialized in declaration order, and
  // the inspection's file path is taken from this folder. Destruction runs in reverse, so the
  // folder also outlives the inspection.
  zyl::test::TempFolder inventoryFolder;
  host::CodecInspection inspection{inventoryFolder.path() / "device-inventory-v1.json", kContext};
  bool inspecting = false;
  int detections = 0;
};

// Each row drafts streaming preferences and names the issue they should raise. The expectation is
// a function of the texts, so one row serves both languages: three rows run without an inventory
// and eight with one, each twice, which makes 22 checks.
TEST_F(WorkspacePreferences, StreamingIssues) {
  // For rows that expect no issue, whichever language is selected.
  const auto none = [](const Texts&) { return std::optional<Issue>(); };
  const struct {
    const char* name;
    PlayerStreamingPreferences streaming;
    bool inventory;
    bool inspecting;
    bool review;
    std::function<std::optional<Issue>(const Texts&)> expected;
  } cases[] = {
      {"a frame rate the preferences do not offer", streaming("1920x1080", 45, "h264", 0), true, false, false,
       [](const Texts& t) { return Issue{true, t.policy}; }},
      {"a proven decoder", streaming("1920x1080", 60, "h264", 0), true, false, false, none},
      {"every decoder of the codec unsupported", streaming("1920x1080", 60, "hevc", 0), true, false, false,
       [](const Texts& t) { return Issue{true, t.decoder}; }},
      {"all codecs, one proven", streaming("1920x1080", 60, "auto", 0), true, false, false, none},
      {"unsupported at the display's size", streaming("auto", 60, "hevc", 0), true, false, false,
       [](const Texts& t) { return Issue{false, t.unverified}; }},
      {"nothing verified, all automatic", streaming("auto", 60, "auto", 0), false, false, false,
       [](const Texts& t) { return Issue{false, t.unverified}; }},
      {"nothing verified, a fixed size", streaming("1920x1080", 60, "hevc", 0), false, false, false,
       [](const Texts& t) { return Issue{false, t.unverified}; }},
      {"a low cap on a proven decoder", streaming("1920x1080", 60, "h264", 10), true, false, false,
       [](const Texts& t) { return Issue{false, t.bitrate}; }},
      {"inspection running and a low cap", streaming("1920x1080", 60, "h264", 10), true, true, false,
       [](const Texts& t) { return Issue{false, t.inspection + "\n" + t.bitrate}; }},
      {"review mode", streaming("1920x1080", 60, "h264", 10), true, false, true,
       [](const Texts& t) { return Issue{false, t.bitrate}; }},
      {"review mode, nothing to say", streaming("1920x1080", 60, "hevc", 0), false, false, true, none},
  };
  // The cases without an inventory first, then those with one.
  for (const bool stored : {false, true}) {
    // The fixture has no way to take an inventory back, so it is stored once, at the start of the
    // second pass. Swapping the passes would run the "nothing verified" rows against verified
    // codecs.
    if (stored) storeInventory();
    for (const bool english : {false, true}) {
    host::HostLocalization::select(english ? host::HostLanguagePreference::english
                                           : host::HostLanguagePreference::indonesian);
    const Texts& texts = english ? kEnglish : kIndonesian;
    for (const auto& sample : cases) {
      // Each row belongs to exactly one of the two passes.
      if (sample.inventory != stored) continue;
      SCOPED_TRACE(std::string(sample.name) + (english ? " (English)" : ""));
      inspecting = sample.inspecting;
      // A new workspace per row, so no draft carries over. The detection counter belongs to the
      // fixture and keeps growing, which is why the check below compares it with the value read
      // just before the question.
      const auto workspace = player(sample.review);
      draftStreaming(*workspace, sample.streaming);
      const int before = detections;
      EXPECT_EQ(workspace->streamingPreferenceIssue(), sample.expected(texts));
      // Review mode and a running inspection never ask the codecs.
      if (sample.review || sample.inspecting) {
        EXPECT_EQ(detections, before);
      }
    }
    }
  }
}

// No inventory is stored here: 45 frames per second is refused by media policy whatever the
// decoders can do. The refusal has to leave storage, the preferences in force and the window
// appearance all untouched.
TEST_F(WorkspacePreferences, ABlockingIssueSavesNothing) {
  const auto workspace = player();
  draftStreaming(*workspace, streaming("1920x1080", 45, "h264", 0));
  EXPECT_FALSE(workspace->savePreferences());
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(*workspace->preferences.current(), PlayerPreferences{});
  EXPECT_TRUE(windows->appearances.empty());
}

TEST_F(WorkspacePreferences, SavingStoresTheDraftAndAppliesItsAppearance) {
  // Makes H.264 a proven decoder, so the cap of 10 is the only thing left to remark on, and that
  // is a note rather than a block.
  storeInventory();
  const auto workspace = player();
  PlayerPreferences draft = *workspace->draft.current();
  draft.appearance = "dark";
  draft.audio = "Surround 5.1";
  draft.streaming = streaming("1920x1080", 60, "h264", 10);  // a warning does not block
  workspace->setDraft(draft);
  ASSERT_TRUE(workspace->savePreferences());
  EXPECT_EQ(*workspace->preferences.current(), draft);
  // The preferences are stored as a string that itself holds JSON text, so the value is checked to
  // be a string and then parsed before it is compared.
  ASSERT_TRUE(stored() && stored()->is_string());
  EXPECT_EQ(platform::parseJson(stored()->get<std::string>()).get<PlayerPreferences>(), draft);
  // Comparing the whole list also shows that the appearance was applied exactly once.
  EXPECT_EQ(windows->appearances, std::vector<AppearanceChoice>{AppearanceChoice::dark});

  // What was saved is what the next launch reads.
  auto next = make();
  next->start();
  EXPECT_EQ(*next->preferences.current(), draft);
}

TEST_F(WorkspacePreferences, AFailedWriteRestoresTheStoredValue) {
  const fs::path file = suite().file();
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "a value stored before" : "nothing stored before");
    // Both passes use the same file, so what an earlier pass left there is removed first.
    fs::remove_all(file);
    auto workspace = player();
    PlayerPreferences first;
    first.audio = "Surround 7.1";
    if (earlier) {
      workspace->setDraft(first);
      ASSERT_TRUE(workspace->savePreferences());
    }
    // Read after the optional first save: empty in the first pass, the "Surround 7.1" preferences
    // in the second.
    const std::optional<Json> before = stored();
    // A directory where the file belongs: the rename fails even for root.
    fs::remove_all(file);
    // The child folder keeps the directory from being empty, so it cannot be replaced as an empty
    // one might be.
    fs::create_directories(file / "occupied");
    PlayerPreferences second;
    second.appearance = "light";
    workspace->setDraft(second);
    // The earlier save has applied its own appearance; without this the final check would count it
    // against the failed one.
    windows->appearances.clear();
    EXPECT_FALSE(workspace->savePreferences());
    // The file is now a directory, so this compares what the suite still answers with, not what is
    // on disk. The failed write must have put the previous value back there, or removed the new
    // one if there was none.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(*workspace->preferences.current(), earlier ? first : PlayerPreferences{});
    EXPECT_EQ(*workspace->draft.current(), second) << "the draft stays for another try";
    EXPECT_TRUE(windows->appearances.empty());
    fs::remove_all(file);
  }
}

// Saving reports success and updates the preferences in force, but the review suite gets neither a
// value nor a file.
TEST_F(WorkspacePreferences, ReviewModeSavesInMemoryOnly) {
  const auto workspace = player(true);
  PlayerPreferences draft;
  draft.cursor = false;
  workspace->setDraft(draft);
  EXPECT_TRUE(workspace->savePreferences());
  EXPECT_EQ(*workspace->preferences.current(), draft);
  EXPECT_EQ(suite(true).object(PlayerWorkspace::kPreferencesKey), std::nullopt);
  EXPECT_FALSE(fs::exists(suite(true).file()));
}

TEST_F(WorkspacePreferences, TheShellsHookReplacesTheAppearance) {
  const auto workspace = player();
  int hooked = 0;
  workspace->appearanceChanged = [&] { ++hooked; };
  PlayerPreferences draft;
  draft.appearance = "dark";
  workspace->setDraft(draft);
  ASSERT_TRUE(workspace->savePreferences());
  workspace->applyAppearance();
  // One call comes from the save and one from the direct applyAppearance(). With the hook set,
  // neither reaches the windows.
  EXPECT_EQ(hooked, 2);
  EXPECT_TRUE(windows->appearances.empty());
}

// Opens the settings window on a workspace and presses its close button. A true answer lets the
// window close at once; false keeps it open while the question is up.
class SettingsCloseGuard : public WorkspacePreferences {
 protected:
  std::shared_ptr<PlayerWorkspace> withSettings() {
    auto workspace = player();
    workspace->showSettings();
    // Drops the calls made by opening, so a test counts only what happens afterwards.
    windows->calls.clear();
    return workspace;
  }
  // The close button of the settings window.
  bool closeButton(PlayerWorkspace& workspace) { return workspace.windowShouldClose("settings"); }
};

TEST_F(SettingsCloseGuard, AnUnchangedDraftCloses) {
  const auto workspace = withSettings();
  EXPECT_TRUE(closeButton(*workspace));
  EXPECT_TRUE(windows->alerts.empty());
}

TEST_F(SettingsCloseGuard, TheQuestionAndGoingBack) {
  const auto workspace = withSettings();
  PlayerPreferences draft;
  draft.statistics = true;
  workspace->setDraft(draft);
  EXPECT_FALSE(closeButton(*workspace));
  ASSERT_EQ(windows->alerts.size(), 1u);
  const auto& alert = windows->alerts.back();
  EXPECT_EQ(alert.key, "settings");
  EXPECT_EQ(alert.message, "Simpan perubahan Player Settings?");
  EXPECT_EQ(alert.detail, "Draft tetap tersimpan saat berpindah jendela. Pilih tindakan sebelum menutup.");
  // The order matters, since answer() picks a button by its index: 0 goes back, 1 applies and 2
  // discards.
  EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Kembali", "Terapkan", "Buang perubahan"}));
  // A second press while the sheet is up asks nothing more.
  EXPECT_FALSE(closeButton(*workspace));
  EXPECT_EQ(windows->alerts.size(), 1u);

  windows->answer(0);
  // The outcome is checked only after the queue has run, so a close posted by the answer would
  // show up here.
  mainQueue.runPending();
  EXPECT_TRUE(windows->isOpen("settings"));
  EXPECT_EQ(*workspace->draft.current(), draft);
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_TRUE(workspace->mayClose.empty());
}

// The rows share one suite: the first leaves its dark draft stored, so `before` holds that value
// in the later two. Their workspaces are new and not started, so they still have the default
// preferences, and the same dark draft counts as unsaved again.
TEST_F(SettingsCloseGuard, ApplyingOrDiscardingClosesOnTheNextTurnWithoutAskingAgain) {
  const struct {
    const char* name;
    std::size_t button;
    PlayerStreamingPreferences streaming;
    bool saved;
  } cases[] = {
      {"apply", 1, PlayerStreamingPreferences{}, true},
      {"apply a blocked draft", 1, streaming("1920x1080", 45, "h264", 0), false},
      {"discard", 2, PlayerStreamingPreferences{}, false},
  };
  for (const auto& sample : cases) {
    SCOPED_TRACE(sample.name);
    const std::optional<Json> before = stored();
    const auto workspace = withSettings();
    PlayerPreferences draft;
    draft.appearance = "dark";
    draft.streaming = sample.streaming;
    workspace->setDraft(draft);
    workspace->applyAppearance();  // the settings view previews it
    ASSERT_FALSE(closeButton(*workspace));
    // Forgets the preview, leaving only the appearance that the answer itself applies.
    windows->appearances.clear();
    windows->answer(sample.button);
    // Answering must not close the window from inside the alert's own callback; the close waits
    // for the main queue.
    EXPECT_TRUE(windows->isOpen("settings")) << "not before the next turn";
    mainQueue.runPending();
    EXPECT_FALSE(windows->isOpen("settings"));
    EXPECT_EQ(std::count(windows->calls.begin(), windows->calls.end(), "perform close settings"), 1);
    EXPECT_EQ(windows->alerts.size(), 1u) << "the close asked nothing more";
    EXPECT_TRUE(workspace->mayClose.empty());
    if (sample.saved) {
      EXPECT_EQ(*workspace->preferences.current(), draft);
      ASSERT_TRUE(stored() && stored()->is_string());
      EXPECT_EQ(platform::parseJson(stored()->get<std::string>()).get<PlayerPreferences>(), draft);
      EXPECT_EQ(windows->appearances, std::vector<AppearanceChoice>{AppearanceChoice::dark});
    } else if (sample.button == 1) {
      // Refused: closed all the same, the draft kept in memory.
      EXPECT_NE(*workspace->preferences.current(), draft);
      EXPECT_EQ(*workspace->draft.current(), draft);
      EXPECT_EQ(stored(), before);
    } else {
      // Discarding resets the draft to the preferences in force, here the defaults, so the
      // previewed dark gives way to the system appearance.
      EXPECT_EQ(*workspace->draft.current(), *workspace->preferences.current());
      EXPECT_EQ(stored(), before);
      EXPECT_EQ(windows->appearances, std::vector<AppearanceChoice>{AppearanceChoice::system})
          << "discarding restores the saved appearance";
    }
    // The recorded windows are shared by all rows, and each row expects exactly one alert.
    windows->alerts.clear();
  }
}

}  // namespace
}  // namespace zyl::player
