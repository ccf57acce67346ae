/*
 * Runs ZYLDeviceCodecInventory against a real file in a temporary folder and checks what it
 * stores, returns and refuses. A test usually starts a run with a probe, a function that returns
 * payload text, waits for the run, then asks the getters and, where the stored form matters, reads
 * the file itself. The run goes on while start has already returned, so tests that look into the
 * middle of one block its probe with HeldProbe. The last group starts a peer program on the same
 * document and lock, to cover sharing, take-over and time-outs between processes.
 */
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec-preparation/device_codec_inventory.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::codec {
namespace {

using namespace std::chrono_literals;

// Follows the layout that context() builds, with the recipe and the device at the end. A stored
// document counts only for the context it names; for any other it reads as absent.
constexpr const char* kContext = "inventory-v1|linux|Test OS|recipe|0:gpu";

// The backend name doubles as a tag: tests pass "first" or "forced" here and can then tell from
// the stored payload which probe produced it.
Json validReport(const std::string& backend = "libx264") {
  const ZYLCodecInventoryRow row{.deviceId = "0", .device = "gpu", .backend = backend, .operation = "encode",
                                 .codec = "h264",
                                 .profile = {{"width", 1280}, {"height", 720}, {"fps", 30}, {"bitDepth", 8},
                                             {"bitrate", 6000000}, {"lowLatency", true}, {"hdr", false},
                                             {"chroma444", false}},
                                 .status = "supported"};
  return ZYLCodecInventoryRow::record({row}, Json::object());
}

std::string validPayload(const std::string& backend = "libx264") {
  return ZYLDeviceCodecInventory::payload({validReport(backend)}, Json{{"host", "test"}});
}

// A complete document with its nine members, as a finished run would leave it. The default
// generation 4 can't be mistaken for the 0 of an absent document or the 1 of a first run.
Json validDocument(std::uint64_t generation = 4) {
  const auto payload = ZYLDeviceCodecInventory::records(validPayload());
  return {{"schema", 3},       {"format", "zyl-codec-inventory"}, {"context", kContext},
          {"generation", generation}, {"complete", true},       {"state", "Complete"},
          {"failure", nullptr}, {"reports", payload.reports},     {"extensions", payload.extensions}};
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::size_t lineCount(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::size_t count = 0;
  for (std::string line; std::getline(file, line);) ++count;
  return count;
}

// A probe that blocks until released, to hold a run open.
class HeldProbe {
 public:
  // The returned function keeps a pointer to this object, so the object must outlive the run that
  // calls it, and release has to come before anything waits for that run to finish.
  ZYLDeviceCodecInventory::Probe probe(std::string result) {
    return [this, result] {
      std::unique_lock lock(mutex_);
      ++calls_;
      entered_.notify_all();
      // Waiting gives up the mutex, so calls and release can get in meanwhile. The condition is
      // tested before sleeping, so a release that came earlier isn't lost.
      released_.wait(lock, [this] { return open_; });
      return result;
    };
  }
  // Returns once a run has entered the probe. By then the run has its lock and has written its
  // "Checking" document, which is what the tests go on to look at.
  void awaitCall() {
    std::unique_lock lock(mutex_);
    entered_.wait(lock, [this] { return calls_ > 0; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    released_.notify_all();
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable entered_, released_;
  int calls_ = 0;
  bool open_ = false;
};

class DeviceCodecInventoryTest : public ::testing::Test {
 protected:
  // The same layout under a data folder as sharedFile gives, which a later test relies on. The
  // parent folders don't exist until writeDocument or a run makes them.
  std::filesystem::path file() const { return folder_.path() / "ZYL Stream" / "codec" / "device-inventory-v1.json"; }

  // Writes past the inventory, without its lock, so a test can put down any text, broken JSON
  // included.
  void writeDocument(const std::string& text) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::trunc | std::ios::binary) << text;
  }

  // Runs a probe to its end on `inventory`.
  void runProbe(ZYLDeviceCodecInventory& inventory, const std::string& context, bool force,
                ZYLDeviceCodecInventory::Probe probe) {
    // Start decides whether the probe is called at all, so tests count calls instead of assuming
    // one. Probes may capture the test's locals by reference because the wait below ends before
    // those go out of scope.
    inventory.start(context, force, std::move(probe));
    inventory.wait(context, 600);  // a bound, not a timing: sanitizer builds on a loaded machine are slow
  }

  test::TempFolder folder_;
};

TEST_F(DeviceCodecInventoryTest, DocumentChecks) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::optional<std::uint64_t> generation;  // none: the document counts as absent
  };
  // Numbers are judged by value: 3.0 and 7.0 pass as whole numbers, while true, "3" and 2.5 don't.
  // Generation 2^64-1 fits the type but is refused; adding one for a next run would wrap it to 0.
  // One bad entry in "reports" voids the whole document, though the valid report still stands
  // beside it.
  const std::vector<Case> cases = {
      {"valid", [](Json&) {}, 4},
      {"tenth member", [](Json& d) { d["extra"] = 1; }, {}},
      {"member missing", [](Json& d) { d.erase("format"); }, {}},
      {"schema true", [](Json& d) { d["schema"] = true; }, {}},
      {"schema 3.5", [](Json& d) { d["schema"] = 3.5; }, {}},
      {"schema \"3\"", [](Json& d) { d["schema"] = "3"; }, {}},
      {"schema 3.0", [](Json& d) { d["schema"] = 3.0; }, 4},
      {"format other", [](Json& d) { d["format"] = "zyl-codec-inventory-2"; }, {}},
      {"other context", [](Json& d) { d["context"] = "inventory-v1|apple-mobile-tv|x|y|z"; }, {}},
      {"generation -1", [](Json& d) { d["generation"] = -1; }, {}},
      {"generation 2.5", [](Json& d) { d["generation"] = 2.5; }, {}},
      {"generation 1e20", [](Json& d) { d["generation"] = 1e20; }, {}},
      {"generation true", [](Json& d) { d["generation"] = true; }, {}},
      {"generation 7.0", [](Json& d) { d["generation"] = 7.0; }, 7},
      {"generation 2^64-1", [](Json& d) { d["generation"] = 18446744073709551615u; }, {}},
      {"complete 1", [](Json& d) { d["complete"] = 1; }, {}},
      {"complete with Checking", [](Json& d) { d["state"] = "Checking"; }, {}},
      {"failure missing", [](Json& d) { d.erase("failure"); }, {}},
      {"failure 0", [](Json& d) { d["failure"] = 0; }, {}},
      {"reports holding a number", [](Json& d) { d["reports"].push_back(1); }, {}},
      {"report without rows", [](Json& d) { d["reports"][0]["report"]["devices"] = Json::array(); }, {}},
      {"extensions array", [](Json& d) { d["extensions"] = Json::array(); }, {}},
  };
  // One object serves all the cases, so the getters have to look at the file on each call; an
  // answer kept from the case before would fail the next.
  ZYLDeviceCodecInventory inventory(file());
  for (const Case& c : cases) {
    Json document = validDocument();
    c.change(document);
    writeDocument(platform::writeJsonSorted(document));
    const auto published = inventory.publication(kContext);
    if (c.generation) {
      EXPECT_EQ(published.generation, *c.generation) << c.name;
      EXPECT_EQ(inventory.completedGeneration(kContext), c.generation) << c.name;
    } else {
      // An absent document shows as a default Publication, with generation 0, and not as an error.
      EXPECT_EQ(published, ZYLDeviceCodecInventory::Publication{}) << c.name;
      EXPECT_EQ(inventory.read(kContext), std::nullopt) << c.name;
    }
  }
  // Text cut off in the middle doesn't throw either; it counts as no document.
  writeDocument("{\"schema\":3");
  EXPECT_EQ(inventory.publication(kContext), ZYLDeviceCodecInventory::Publication{});
}

TEST_F(DeviceCodecInventoryTest, DocumentSizeLimit) {
  ZYLDeviceCodecInventory inventory(file());
  const std::string document = platform::writeJsonSorted(validDocument());
  // Trailing white space is valid JSON and counts toward the size.
  writeDocument(document + std::string(ZYLDeviceCodecInventory::kMaximumDocumentBytes - document.size(), ' '));
  // A file of exactly kMaximumDocumentBytes is still read.
  EXPECT_EQ(inventory.publication(kContext).generation, 4u);
  // One more space, with the same content, takes the file over the limit, so the size alone makes
  // it absent.
  writeDocument(document + std::string(ZYLDeviceCodecInventory::kMaximumDocumentBytes - document.size() + 1, ' '));
  EXPECT_EQ(inventory.publication(kContext), ZYLDeviceCodecInventory::Publication{});
}

TEST_F(DeviceCodecInventoryTest, ReadersGetTheCanonicalPayload) {
  ZYLDeviceCodecInventory inventory(file());
  // The probe's own spelling (indented) is not what readers get back.
  const std::string indented = platform::parseJson(validPayload()).dump(2);
  runProbe(inventory, kContext, false, [&] { return indented; });

  // The expected text is what payload() writes: sorted keys and no white space. Readers may
  // therefore compare payloads as strings.
  EXPECT_EQ(inventory.read(kContext), validPayload());
  // With no document before it, the run counts from 0 and stores generation 1.
  EXPECT_EQ(inventory.completed(kContext), (std::pair<std::uint64_t, std::string>{1, validPayload()}));
  EXPECT_EQ(inventory.wait(kContext, 1), validPayload());
  EXPECT_EQ(inventory.failure(kContext), std::nullopt);
  EXPECT_FALSE(inventory.isChecking(kContext));

  const Json stored = platform::parseJson(readText(file()));
  EXPECT_EQ(stored["state"], "Complete");
  EXPECT_EQ(stored["generation"], 1);
  // Writing the parsed document again must give the same bytes, which shows that the file itself
  // is in the sorted form.
  EXPECT_EQ(readText(file()), platform::writeJsonSorted(stored));
}

TEST_F(DeviceCodecInventoryTest, FailedProbesAreStoredAsCompleteWithTheirText) {
  struct Case {
    const char* name;
    ZYLDeviceCodecInventory::Probe probe;
    const char* failureContains;
  };
  // The second payload has the right outer shape, but its report doesn't decode to rows. That is
  // found only after the probe has returned, and it is stored just like an exception from the
  // probe itself.
  const std::vector<Case> cases = {
      {"probe throws", []() -> std::string { throw std::runtime_error("encoder exploded"); }, "encoder exploded"},
      {"no rows", [] { return ZYLDeviceCodecInventory::payload({Json{{"report", 1}}}, Json::object()); },
       "fileReadCorruptFile (259)"},
      {"not json", [] { return std::string("garbage"); }, "parse"},
  };
  for (const Case& c : cases) {
    // Without a document each case begins anew, so the generation expected below is 1 every time.
    std::filesystem::remove(file());
    ZYLDeviceCodecInventory inventory(file());
    runProbe(inventory, kContext, false, c.probe);

    const auto failure = inventory.failure(kContext);
    ASSERT_TRUE(failure) << c.name;
    EXPECT_NE(failure->find(c.failureContains), std::string::npos) << c.name << ": " << *failure;
    // The failed run used up a generation but offers no payload. A caller that only asks read or
    // completedGeneration sees nothing; publication and failure show that a run ended, and why.
    EXPECT_EQ(inventory.publication(kContext), (ZYLDeviceCodecInventory::Publication{1, std::nullopt})) << c.name;
    EXPECT_EQ(inventory.read(kContext), std::nullopt) << c.name;
    EXPECT_EQ(inventory.completed(kContext), std::nullopt) << c.name;
    EXPECT_EQ(inventory.completedGeneration(kContext), std::nullopt) << c.name;
    EXPECT_EQ(inventory.wait(kContext, 1), std::nullopt) << c.name;
    const Json stored = platform::parseJson(readText(file()));
    EXPECT_EQ(stored["reports"], Json::array()) << c.name;
    EXPECT_EQ(stored["extensions"], Json::object()) << c.name;
  }
}

TEST_F(DeviceCodecInventoryTest, PayloadTooLargeForTheDocumentIsAFailure) {
  ZYLDeviceCodecInventory inventory(file());
  // The padding alone is as long as the whole document may be, so with the other members around it
  // the document can't fit. The payload is valid in itself, and only the storing of it fails.
  runProbe(inventory, kContext, false, [] {
    return ZYLDeviceCodecInventory::payload(
        {validReport()}, Json{{"pad", std::string(ZYLDeviceCodecInventory::kMaximumDocumentBytes, 'x')}});
  });
  const auto failure = inventory.failure(kContext);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("fileWriteOutOfSpace (640)"), std::string::npos) << *failure;
  EXPECT_EQ(inventory.publication(kContext), (ZYLDeviceCodecInventory::Publication{1, std::nullopt}));
}

TEST_F(DeviceCodecInventoryTest, CheckingDocumentWhileTheProbeRuns) {
  ZYLDeviceCodecInventory inventory(file());
  HeldProbe held;
  inventory.start(kContext, false, held.probe(validPayload()));
  // Start doesn't wait for the probe, so without this the checks below could run before the
  // document is written.
  held.awaitCall();

  EXPECT_TRUE(inventory.isChecking(kContext));
  // During a run the publication has the new generation and an empty payload. After a failed run
  // it has no payload at all, so the two can be told apart.
  EXPECT_EQ(inventory.publication(kContext),
            (ZYLDeviceCodecInventory::Publication{1, std::string(R"({"extensions":{},"reports":[]})")}));
  EXPECT_EQ(platform::parseJson(readText(file()))["state"], "Checking");
  EXPECT_EQ(inventory.read(kContext), std::nullopt);
  EXPECT_EQ(inventory.wait(kContext, 0.05), std::nullopt);  // own probe still runs

  // A second object in this process sees the lock held.
  ZYLDeviceCodecInventory other(file());
  // This object has no run of its own, so its answer can come only from the file and the lock.
  EXPECT_TRUE(other.isChecking(kContext));

  // Requests during the run are dropped, forced or not.
  HeldProbe second;
  // Has to come before the release: once the first run is over, a forced start would begin a
  // second one.
  inventory.start(kContext, true, second.probe(validPayload()));
  held.release();
  EXPECT_EQ(inventory.wait(kContext, 60), validPayload());
  EXPECT_EQ(second.calls(), 0);
  // Still generation 1, so the dropped request wasn't queued to run later.
  EXPECT_EQ(inventory.completedGeneration(kContext), 1u);
}

TEST_F(DeviceCodecInventoryTest, StartWithoutForceKeepsACompleteDocument) {
  ZYLDeviceCodecInventory inventory(file());
  runProbe(inventory, kContext, false, [] { return validPayload("first"); });
  int calls = 0;
  // The first run left a complete document for this context, which is enough for an unforced
  // start, so its probe isn't called.
  runProbe(inventory, kContext, false, [&] { ++calls; return validPayload("second"); });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(inventory.read(kContext), validPayload("first"));

  runProbe(inventory, kContext, true, [&] { ++calls; return validPayload("forced"); });
  EXPECT_EQ(calls, 1);
  // Force probes in spite of the complete document and counts on from it: 1 + 1 = 2.
  EXPECT_EQ(inventory.completed(kContext), (std::pair<std::uint64_t, std::string>{2, validPayload("forced")}));
}

TEST_F(DeviceCodecInventoryTest, ContextsOfTwoCallersOverwriteEachOther) {
  const std::string host = ZYLDeviceCodecInventory::context("linux", "0:gpu", "recipe");
  const std::string mobile = ZYLDeviceCodecInventory::context("apple-mobile-tv", "x86_64", "recipe");
  EXPECT_TRUE(host.starts_with("inventory-v1|linux|"));
  EXPECT_TRUE(host.ends_with("|recipe|0:gpu"));

  ZYLDeviceCodecInventory inventory(file());
  int probes = 0;
  // The file holds one document for one context. In each turn the start finds the other caller's
  // document, treats it as absent, probes and stores generation 1 again, so two rounds of two
  // contexts make four probes.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& context : {host, mobile}) {
      runProbe(inventory, context, false, [&] { ++probes; return validPayload(context); });
      EXPECT_EQ(inventory.completedGeneration(context), 1u);
      EXPECT_EQ(inventory.publication(context == host ? mobile : host), ZYLDeviceCodecInventory::Publication{});
    }
  }
  EXPECT_EQ(probes, 4);
}

TEST_F(DeviceCodecInventoryTest, FolderFailureIsLocalAndClearedByTheNextStart) {
  // A regular file in the place of a folder makes creating the path fail for every user;
  // permission bits wouldn't stop root.
  std::ofstream(folder_.path() / "blocker") << "a file, not a folder";
  const std::filesystem::path blocked = folder_.path() / "blocker" / "codec" / "device-inventory-v1.json";
  ZYLDeviceCodecInventory inventory(blocked);
  int calls = 0;
  runProbe(inventory, kContext, false, [&] { ++calls; return validPayload(); });
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(inventory.failure(kContext));
  // With no folder there is no document to hold the failure, so the object keeps it in memory,
  // tied to the context it was started for.
  EXPECT_EQ(inventory.failure("inventory-v1|other"), std::nullopt);
  EXPECT_FALSE(inventory.isChecking(kContext));

  std::filesystem::remove(folder_.path() / "blocker");
  // The same object recovers as soon as the path is free: this start drops the old failure and
  // probes as usual.
  runProbe(inventory, kContext, false, [&] { ++calls; return validPayload(); });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(inventory.failure(kContext), std::nullopt);
  EXPECT_EQ(inventory.read(kContext), validPayload());
}

// What another user could have placed on the way to the document, or in
// its folder, is neither followed nor written through: no probe runs, the
// failure says why, and the places the links name stay as they were.
TEST_F(DeviceCodecInventoryTest, PlantedLinksAndForeignFoldersAreRefusedAndLeftAlone) {
  namespace fs = std::filesystem;
  constexpr uid_t kOtherUser = 65534;
  struct Case {
    const char* name;
    std::function<void(const fs::path& codec, const fs::path& victim)> plant;
    bool probes;  // the run goes ahead (nothing planted it could be led by)
    bool needsRoot;
  };
  // A link or a foreign owner in the folder path, or a link in place of the lock, stops the run
  // before the probe. A link in place of the journal doesn't: the run goes ahead and stores its
  // report, but still must not create the file the link names.
  const Case cases[] = {
      {"the folder is a link", [](const fs::path& codec, const fs::path& victim) {
         fs::create_directories(codec.parent_path());
         fs::create_directory_symlink(victim, codec);
       }, false, false},
      {"a folder on the way is open to all, with a link in it", [](const fs::path& codec, const fs::path& victim) {
         fs::create_directories(codec.parent_path());
         fs::permissions(codec.parent_path(), fs::perms::all);
         fs::create_directory_symlink(victim, codec);
       }, false, false},
      {"a folder on the way is another user's", [](const fs::path& codec, const fs::path&) {
         fs::create_directories(codec);
         EXPECT_EQ(::chown(codec.parent_path().c_str(), kOtherUser, -1), 0);
       }, false, true},
      {"the lock is a link to a file of someone's choosing", [](const fs::path& codec, const fs::path& victim) {
         fs::create_directories(codec);
         fs::create_symlink(victim / "chosen", codec / "device-inventory-v1.json.lock");
       }, false, false},
      {"the journal is a link", [](const fs::path& codec, const fs::path& victim) {
         fs::create_directories(codec);
         fs::create_symlink(victim / "chosen", codec / "device-inventory-v1.json.journal");
       }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only root can give a folder to another user. The loop moves on instead of skipping the test,
    // so the remaining cases still run.
    if (c.needsRoot && ::geteuid() != 0) continue;
    // A new base folder for each case, so that nothing planted earlier is in the way.
    const test::TempFolder base;
    const fs::path codec = base.path() / "ZYL Stream" / "codec";
    const fs::path victim = base.path() / "victim";
    fs::create_directories(victim);
    std::ofstream(victim / "precious") << "mine";
    c.plant(codec, victim);

    ZYLDeviceCodecInventory inventory(codec / "device-inventory-v1.json");
    int calls = 0;
    runProbe(inventory, kContext, false, [&] {
      ++calls;
      return validPayload();
    });
    EXPECT_EQ(calls, c.probes ? 1 : 0);
    if (c.probes) {
      EXPECT_EQ(inventory.read(kContext), validPayload());
    } else {
      EXPECT_TRUE(inventory.failure(kContext));
      EXPECT_EQ(inventory.read(kContext), std::nullopt);
    }
    // A lock or journal opened through its link would have created "chosen" here, and a followed
    // folder link would have left the document. The listing must show the one file put there at
    // the start.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(victim)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"precious"});
  }

  // A document that is a link reads as none, however good what it names.
  const fs::path codec = folder_.path() / "linked" / "codec";
  fs::create_directories(codec);
  // The linked document is valid and has generation 3, so the 0 expected below can only mean that
  // the link wasn't followed.
  std::ofstream(folder_.path() / "elsewhere.json") << platform::writeJsonSorted(validDocument(3));
  fs::create_symlink(folder_.path() / "elsewhere.json", codec / "device-inventory-v1.json");
  const ZYLDeviceCodecInventory linked(codec / "device-inventory-v1.json");
  EXPECT_EQ(linked.publication(kContext).generation, 0u);
}

TEST_F(DeviceCodecInventoryTest, SharedFileLivesUnderTheDataFolder) {
  const char* previous = std::getenv("XDG_DATA_HOME");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = previous ? previous : "";
  setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
  EXPECT_EQ(ZYLDeviceCodecInventory::sharedFile(), file());
  // Puts the environment back for the tests that follow, and keeps a variable that was unset apart
  // from one that was empty.
  if (previous) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

// A run that takes over an abandoned "Checking" document (its lock is free)
// hands the probe the journal of exactly that run, lines cut short or
// unreadable left out; any other journal is not the probe's to resume.
TEST_F(DeviceCodecInventoryTest, OnlyTheAbandonedRunsJournalIsTakenOver) {
  // The first line of a journal, which ties it to one run by context and generation.
  const auto header = [](const std::string& context, std::uint64_t generation) {
    return platform::writeJsonSorted(Json{{"context", context}, {"generation", generation}}) + "\n";
  };
  // One recorded piece, one JSON object to a line. The line break ends it, so damage to one line
  // leaves the others readable.
  const auto piece = [](const std::string& key, const std::string& value) {
    return platform::writeJsonSorted(Json{{"key", key}, {"value", value}}) + "\n";
  };
  struct Case {
    const char* name;
    bool complete;  // the document before the run
    std::string journal;
    std::vector<std::string> found;  // the pieces "a", "b" the probe is handed
  };
  // The document on disk has generation 3, so a journal is taken over only if its header names
  // this context and 3, and only while that document is unfinished. Inside a matching journal a
  // bad line costs just itself: with "a" whole and "b" cut short, the probe still gets "a=1".
  const std::vector<Case> cases = {
      {"the abandoned run's", false, header(kContext, 3) + piece("a", "1") + piece("b", "2"), {"a=1", "b=2"}},
      {"a later piece of a key wins", false, header(kContext, 3) + piece("a", "1") + piece("a", "9"), {"a=9"}},
      {"a piece cut short", false, header(kContext, 3) + piece("a", "1") + R"({"key":"b","val)", {"a=1"}},
      {"a line that does not read", false, header(kContext, 3) + "not json\n" + piece("b", "2"), {"b=2"}},
      {"another context's", false, header("inventory-v1|other", 3) + piece("a", "1"), {}},
      {"an earlier run's", false, header(kContext, 2) + piece("a", "1"), {}},
      {"a header cut short", false, header(kContext, 3).substr(0, 20), {}},
      {"after a complete report", true, header(kContext, 3) + piece("a", "1"), {}},
  };
  const auto journal = std::filesystem::path(file().string() + ".journal");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json document = validDocument(3);
    // Turns the finished document into what a run leaves when it ends before its probe does.
    if (!c.complete) {
      document["complete"] = false;
      document["state"] = "Checking";
      document["reports"] = Json::array();
      document["extensions"] = Json::object();
    }
    writeDocument(platform::writeJsonSorted(document));
    std::ofstream(journal, std::ios::trunc | std::ios::binary) << c.journal;

    ZYLDeviceCodecInventory inventory(file());
    std::vector<std::string> found;
    // Forced, because the case with a complete report wouldn't probe otherwise. This form of probe
    // takes the journal and can ask it for pieces.
    inventory.start(kContext, true, [&](ProbeJournal& handed) {
      for (const char* key : {"a", "b"})
        if (const auto value = handed.find(key)) found.push_back(std::string(key) + "=" + *value);
      return validPayload();
    });
    // The probe fills "found" during the run, so the vector may be read only after this.
    inventory.wait(kContext, 600);
    EXPECT_EQ(found, c.found);
    // The new run counts on from the document it replaced, 3 + 1 = 4, whether or not it took over
    // the journal.
    EXPECT_EQ(inventory.completedGeneration(kContext), 4u);
    EXPECT_FALSE(std::filesystem::exists(journal)) << "a run that stored its report leaves no journal";
  }
}

// What a run records is in the file at once, so a process that ends in the
// middle of a run keeps it.
TEST_F(DeviceCodecInventoryTest, RecordedPiecesReachTheFileAsTheRunGoes) {
  const auto journal = std::filesystem::path(file().string() + ".journal");
  {
    ZYLDeviceCodecInventory inventory(file());
    HeldProbe held;
    // Records both pieces first and blocks afterwards, so once awaitCall returns they have been
    // recorded while the run is still open.
    inventory.start(kContext, false, [&](ProbeJournal& handed) {
      handed.record("a", "1");
      handed.record("b", std::string(1000, 'x'));
      return held.probe(validPayload())();
    });
    held.awaitCall();
    const auto folder = platform::requirePrivateFolder(file().parent_path());
    // Opens the journal by name inside the folder, as a later run would. Context and generation
    // must match its header; this is the first run, hence 1.
    const ProbeJournal kept = ProbeJournal::resume(folder.get(), journal.filename().string(), kContext, 1,
                                                   ZYLDeviceCodecInventory::kMaximumDocumentBytes);
    EXPECT_EQ(kept.find("a"), "1");
    EXPECT_EQ(kept.find("b"), std::string(1000, 'x'));
    held.release();
  }
  EXPECT_FALSE(std::filesystem::exists(journal));
}

// Two real processes share the file and its lock.
class DeviceCodecInventoryProcesses : public DeviceCodecInventoryTest {
 protected:
  // The probing peers note their probes in this file, a line for each, so its line count gives the
  // number of probes across processes.
  std::filesystem::path marker() const { return folder_.path() / "probes.txt"; }
};

TEST_F(DeviceCodecInventoryProcesses, OnlyOneOfTwoStartsProbes) {
  test::ChildProcess first(ZYL_INVENTORY_PEER, {"probe", file().string(), kContext, marker().string(), "400"});
  test::ChildProcess second(ZYL_INVENTORY_PEER, {"probe", file().string(), kContext, marker().string(), "400"});
  // Both report generation 1: the process that got the lock second found the other's finished
  // report and used it.
  EXPECT_EQ(first.readLine(60s), "generation 1");
  EXPECT_EQ(second.readLine(60s), "generation 1");
  EXPECT_EQ(first.wait(10s), 0);
  EXPECT_EQ(second.wait(10s), 0);
  EXPECT_EQ(lineCount(marker()), 1u);
}

TEST_F(DeviceCodecInventoryProcesses, AbandonedCheckingIsProbedAgain) {
  {
    test::ChildProcess dying(ZYL_INVENTORY_PEER, {"die-while-checking", file().string(), kContext});
    // The line tells that the peer is inside its probe, with the lock held and the document marked
    // as "Checking". Killing it earlier could leave no document at all.
    ASSERT_EQ(dying.readLine(60s), "probing");
    ZYLDeviceCodecInventory inventory(file());
    EXPECT_TRUE(inventory.isChecking(kContext));
    ::kill(dying.pid(), SIGKILL);
    // The system frees a process's file locks when it ends, so the lock is free from here on. The
    // status follows the shell's rule for a signal: 128 + 9 = 137.
    EXPECT_EQ(dying.wait(10s), 128 + SIGKILL);
  }
  ZYLDeviceCodecInventory inventory(file());
  // The document still says "Checking" with generation 1, yet nobody is checking. The text alone
  // isn't enough for isChecking; the lock must be held too.
  EXPECT_EQ(inventory.publication(kContext).generation, 1u);
  EXPECT_FALSE(inventory.isChecking(kContext));
  // An abandoned probe ends the wait on its first poll, long before this time-out.
  EXPECT_EQ(inventory.wait(kContext, 600), std::nullopt);

  // No force is needed, since an unfinished document doesn't satisfy a start. The run counts on
  // from the abandoned generation 1 to 2.
  runProbe(inventory, kContext, false, [] { return validPayload(); });
  EXPECT_EQ(inventory.completedGeneration(kContext), 2u);
}

TEST_F(DeviceCodecInventoryProcesses, ForcedStartIsSatisfiedByAnotherProcesssReport) {
  ZYLDeviceCodecInventory inventory(file());
  runProbe(inventory, kContext, false, [] { return validPayload(); });
  ASSERT_EQ(inventory.completedGeneration(kContext), 1u);

  const auto trigger = folder_.path() / "go";
  test::ChildProcess publisher(ZYL_INVENTORY_PEER,
                               {"publish-under-lock", file().string(), kContext, "5", trigger.string()});
  // The peer must own the lock before the start below, or that start would get it first and probe.
  ASSERT_EQ(publisher.readLine(60s), "locked");
  int calls = 0;
  inventory.start(kContext, true, [&] { ++calls; return validPayload(); });  // sees generation 1
  // Only now may the peer publish. The forced start has seen generation 1 and waits for the lock;
  // when it gets it, the document has generation 5, which is newer than what it saw, so it takes
  // that report and doesn't probe.
  std::ofstream(trigger) << "go";
  EXPECT_EQ(publisher.readLine(60s), "published");
  EXPECT_EQ(publisher.wait(10s), 0);
  inventory.wait(kContext, 60);

  EXPECT_EQ(calls, 0);
  EXPECT_EQ(inventory.completedGeneration(kContext), 5u);
}

TEST_F(DeviceCodecInventoryProcesses, LockHeldBeyondTheTimeOutIsALocalFailure) {
  // This file is never created, so the peer holds the lock for as long as the test needs it.
  const auto trigger = folder_.path() / "never";
  test::ChildProcess holder(ZYL_INVENTORY_PEER,
                            {"publish-under-lock", file().string(), kContext, "5", trigger.string()});
  ASSERT_EQ(holder.readLine(60s), "locked");

  // The second argument limits the wait for the lock, so the run gives up after 300 ms.
  ZYLDeviceCodecInventory inventory(file(), 300ms);
  int calls = 0;
  runProbe(inventory, kContext, false, [&] { ++calls; return validPayload(); });
  EXPECT_EQ(calls, 0);
  const auto failure = inventory.failure(kContext);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("fileLocking"), std::string::npos) << *failure;
  // A run that never got the lock writes no document, so its failure is known to this object
  // alone.
  EXPECT_FALSE(std::filesystem::exists(file()));
}

}  // namespace
}  // namespace zyl::codec
