#pragma once
// The device's verified codec report, kept in one JSON file that every
// process of the user shares. A probe runs once per context (kind, operating
// system version, recipe, hardware) and is then served from the file; an
// exclusive flock on "<file>.lock" serialises probes across processes and a
// generation number tells readers that a new report was published.
//
// One object per caller, usable from any thread. Probes run on the object's
// own serial worker thread at low priority; `mutex_` guards only `running_`
// and the local failure, so readers never wait for a probe. Every reading
// call reads and checks the document afresh; nothing is cached. Destroying
// the object waits for a run in progress (a lock wait ends early).
//
// A probe may keep what it has finished in the run's journal ("<file>.journal",
// probe_journal.hpp): a run that takes over an abandoned "Checking" document
// hands the probe the journal of that run, so it need not start from
// nothing. The journal goes once the run has stored its outcome.
//
// The document's folder is a private folder of the user's
// (platform/private_folder.hpp) and its three files are opened from it
// without following a link: a folder or file another user could have
// placed reads as no document and fails a run with what is wrong.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "codec-preparation/codec_inventory_row.hpp"
#include "codec-preparation/probe_journal.hpp"
#include "platform/private_folder.hpp"

namespace zyl::codec {

namespace impl {
class SerialWorker;
}

class ZYLDeviceCodecInventory {
 public:
  static constexpr int kSchema = 3;
  static constexpr std::uintmax_t kMaximumDocumentBytes = 33'554'432;

  // Returns the encoded payload, or throws; the exception's what() is stored
  // as the failure text.
  using Probe = std::function<std::string()>;
  // The same, handed the run's journal.
  using JournaledProbe = std::function<std::string(ProbeJournal&)>;

  struct Publication {
    std::uint64_t generation = 0;
    std::optional<std::string> report;
    friend bool operator==(const Publication&, const Publication&) = default;
  };

  struct Payload {
    std::vector<Json> reports;
    Json extensions;
  };

  // Binds to `file`; nothing is read or created on disk. `lockTimeout` is how
  // long a run polls for the lock held by someone else.
  explicit ZYLDeviceCodecInventory(std::filesystem::path file,
                                   std::chrono::duration<double> lockTimeout = std::chrono::seconds(600));
  ~ZYLDeviceCodecInventory();
  ZYLDeviceCodecInventory(const ZYLDeviceCodecInventory&) = delete;
  ZYLDeviceCodecInventory& operator=(const ZYLDeviceCodecInventory&) = delete;

  // "<application support>/ZYL Stream/codec/device-inventory-v1.json".
  static std::filesystem::path sharedFile();
  // "inventory-v1|<kind>|<operating system version>|<version>|<device>".
  static std::string context(const std::string& kind, const std::string& device, const std::string& version);

  // Requests a probe run and returns at once. Dropped while a run of this
  // object is pending; without `force` a complete document stands.
  void start(const std::string& context, bool force, Probe probe);
  void start(const std::string& context, bool force, JournaledProbe probe);

  std::optional<std::string> read(const std::string& context) const;
  // The document this object reads and writes.
  const std::filesystem::path& file() const { return file_; }
  // True while a probe run of this object is pending or running.
  bool isRunning() const;
  std::optional<std::pair<std::uint64_t, std::string>> completed(const std::string& context) const;
  std::optional<std::uint64_t> completedGeneration(const std::string& context) const;
  Publication publication(const std::string& context) const;
  std::optional<std::string> failure(const std::string& context) const;
  bool isChecking(const std::string& context) const;
  // Waits up to `timeout` seconds for a probe of the context to end.
  std::optional<std::string> wait(const std::string& context, double timeout) const;

  // Compact key-sorted {"reports", "extensions"}; throws platform::JsonError.
  static std::string payload(const std::vector<Json>& reports, const Json& extensions);
  // Parses and checks a payload: platform::JsonError for text that is not
  // JSON, std::system_error fileReadCorruptFile for a wrong shape or report.
  static Payload records(const std::string& bytes);
  // The object restricted to the eight profile keys.
  static Json profile(const Json& object);

 private:
  struct Snapshot {
    std::string context;
    std::uint64_t generation = 0;
    bool complete = false;
    std::optional<std::string> report{};
    std::optional<std::string> failure{};
  };
  struct LocalFailure {
    std::string context;
    std::string reason;
  };

  std::optional<Snapshot> load(const std::string& context) const;
  void save(const Snapshot& snapshot) const;
  void run(const std::string& context, bool force, const std::optional<Snapshot>& seen, std::uint64_t startGeneration,
           const JournaledProbe& probe, std::stop_token stop);
  void recordLocalFailure(const std::string& context, const std::string& reason);
  // True when the "Checking" document's lock is free (its writer is gone).
  bool lockIsFree() const;
  // The document's folder, made when missing with `create`.
  platform::PrivateFolder folder(bool create) const;
  // Names of the lock and the journal, beside the document.
  std::string lockName() const;
  std::string journalName() const;

  const std::filesystem::path file_;
  const std::chrono::duration<double> lockTimeout_;
  mutable std::mutex mutex_;
  bool running_ = false;
  std::optional<LocalFailure> localFailure_;
  std::unique_ptr<impl::SerialWorker> queue_;
};

}  // namespace zyl::codec
