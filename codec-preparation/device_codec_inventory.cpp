/*
 * Keeps the outcome of a probe in a document shared between processes, with running_ and a local
 * failure as the state inside one object. start() decides under mutex_ whether a run is wanted and
 * queues run(), which takes the file lock, reads the document again, stores it as "Checking",
 * calls the probe and stores "Complete" with a report or a failure. Readers go through load(),
 * which gives nothing unless the document keeps its rules and carries the asked context. save()
 * and load() must agree on the nine members, so a change to one needs the other.
 */
#include "codec-preparation/device_codec_inventory.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <system_error>

#include "codec-preparation/file_error.hpp"
#include "codec-preparation/impl/host_system.hpp"
#include "codec-preparation/impl/serial_worker.hpp"
#include "codec-preparation/impl/whole_file.hpp"
#include "platform/application_support.hpp"
#include "platform/clock.hpp"
#include "platform/private_folder.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::codec {
namespace {

using platform::UniqueFd;

constexpr std::string_view kFormat = "zyl-codec-inventory";
constexpr auto kLockPollInterval = std::chrono::milliseconds(50);
constexpr auto kWaitPollInterval = std::chrono::milliseconds(20);
constexpr double kTwoToThe64 = 18446744073709551616.0;

// How an error reads as a stored failure text.
std::string describe(std::exception_ptr error) {
  // `error` must not be null, as rethrowing a null pointer is undefined; the callers pass
  // std::current_exception() from inside a catch block.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return caught.what();
  } catch (...) {
    return "unknown error";
  }
}

// The lock file is made on first use and left in place by this code: if it were removed while
// held, the next opener would lock a new file of the same name and both would go on.
UniqueFd openLockFile(int folder, const std::string& name) {
  return platform::openPrivateFile(folder, name, O_RDWR | O_CREAT, 0600);
}

std::optional<double> finiteNumber(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double number = value.get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

std::optional<std::uint64_t> generationOf(const Json& value) {
  const auto number = finiteNumber(value);
  // The range is checked before any cast, since casting a double outside it is undefined. 3.0
  // passes as 3; -1, 2.5 and 1e20 do not. The largest 64-bit value rounds up to 2^64 as a double
  // and is refused too.
  if (!number || *number < 0 || *number != std::round(*number) || !(*number < kTwoToThe64)) return std::nullopt;
  // Integers are read directly rather than through the double, which would turn 9007199254740993
  // into 9007199254740992.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return static_cast<std::uint64_t>(*number);
}

}  // namespace

ZYLDeviceCodecInventory::ZYLDeviceCodecInventory(std::filesystem::path file, std::chrono::duration<double> lockTimeout)
    : file_(std::move(file)),
      lockTimeout_(lockTimeout),
      queue_(std::make_unique<impl::SerialWorker>("zyl.device-codec-inventory")) {}

// run() uses mutex_, file_ and localFailure_ through `this`, so the worker has to end while they
// still exist. The destructor is defined here because the header only declares SerialWorker.
ZYLDeviceCodecInventory::~ZYLDeviceCodecInventory() { queue_.reset(); }

std::filesystem::path ZYLDeviceCodecInventory::sharedFile() {
  return platform::applicationSupportDirectory() / "ZYL Stream" / "codec" / "device-inventory-v1.json";
}

std::string ZYLDeviceCodecInventory::context(const std::string& kind, const std::string& device,
                                             const std::string& version) {
  // The text is compared whole in load(), so a change in one part, such as a system update, makes
  // the stored document count as absent. The version comes before the device here, unlike in the
  // parameter list.
  return "inventory-v1|" + kind + "|" + impl::operatingSystemVersionString() + "|" + version + "|" + device;
}

std::string ZYLDeviceCodecInventory::lockName() const { return file_.filename().string() + ".lock"; }

std::string ZYLDeviceCodecInventory::journalName() const { return file_.filename().string() + ".journal"; }

// Another user's folder on the way, or a link in it, is no folder of ours:
// reading treats it as no document, writing fails with what is wrong.
platform::PrivateFolder ZYLDeviceCodecInventory::folder(bool create) const {
  return platform::openPrivateFolder(file_.parent_path(), {.create = create});
}

std::optional<ZYLDeviceCodecInventory::Snapshot> ZYLDeviceCodecInventory::load(const std::string& context) const {
  const auto opened = folder(false);
  if (!opened) return std::nullopt;
  const auto bytes = impl::readFile(opened.fd.get(), file_.filename().string(), kMaximumDocumentBytes);
  if (!bytes) return std::nullopt;

  Json document;
  try {
    document = platform::parseJson(*bytes);
  } catch (const platform::JsonError&) {
    return std::nullopt;
  }
  // All nine members are looked up below, so an exact count of nine also rules out unknown extra
  // keys.
  if (!document.is_object() || document.size() != 9) return std::nullopt;
  const auto field = [&document](const char* key) -> const Json* {
    const auto found = document.find(key);
    return found == document.end() ? nullptr : &*found;
  };

  const Json* schema = field("schema");
  // An empty optional is unequal to every number, so a schema that is text or a boolean fails here
  // as well.
  if (schema == nullptr || finiteNumber(*schema) != static_cast<double>(kSchema)) return std::nullopt;
  const Json* format = field("format");
  if (format == nullptr || !format->is_string() || format->get_ref<const std::string&>() != kFormat)
    return std::nullopt;
  const Json* storedContext = field("context");
  if (storedContext == nullptr || !storedContext->is_string() ||
      storedContext->get_ref<const std::string&>() != context)
    return std::nullopt;
  const Json* generationMember = field("generation");
  const auto generation = generationMember == nullptr ? std::nullopt : generationOf(*generationMember);
  if (!generation) return std::nullopt;
  const Json* complete = field("complete");
  if (complete == nullptr || !complete->is_boolean()) return std::nullopt;
  const Json* state = field("state");
  // "state" repeats "complete" and must agree with it: true with "Checking" is refused.
  if (state == nullptr || !state->is_string() ||
      state->get_ref<const std::string&>() != (complete->get<bool>() ? "Complete" : "Checking"))
    return std::nullopt;
  const Json* failure = field("failure");
  if (failure == nullptr || !(failure->is_string() || failure->is_null())) return std::nullopt;
  const Json* reports = field("reports");
  if (reports == nullptr || !reports->is_array()) return std::nullopt;
  for (const Json& report : *reports)
    if (!report.is_object()) return std::nullopt;
  const Json* extensions = field("extensions");
  if (extensions == nullptr || !extensions->is_object()) return std::nullopt;

  std::string canonical;
  try {
    // Writing the two members again gives readers key-sorted text whatever the layout of the file.
    // records() is called only for its checks; its result is dropped.
    canonical = platform::writeJsonSorted(Json{{"reports", *reports}, {"extensions", *extensions}});
    records(canonical);
  } catch (const std::exception&) {
    return std::nullopt;
  }

  Snapshot snapshot{.context = context, .generation = *generation, .complete = complete->get<bool>()};
  // A loaded snapshot has either a report or a failure, not both. A "Checking" document normally
  // has a null failure and so gets an empty payload as its report, which is why callers must look
  // at `complete` first.
  if (failure->is_null())
    snapshot.report = std::move(canonical);
  else
    snapshot.failure = failure->get<std::string>();
  return snapshot;
}

void ZYLDeviceCodecInventory::save(const Snapshot& snapshot) const {
  Json reports = Json::array();
  Json extensions = Json::object();
  if (snapshot.report) {
    // Throws when the probe returned a malformed payload; run() then stores that error as the
    // failure.
    Payload parsed = records(*snapshot.report);
    reports = std::move(parsed.reports);
    extensions = std::move(parsed.extensions);
  }
  const Json document = {
      {"schema", kSchema},
      {"format", kFormat},
      {"context", snapshot.context},
      {"generation", snapshot.generation},
      {"complete", snapshot.complete},
      {"state", snapshot.complete ? "Complete" : "Checking"},
      {"failure", snapshot.failure ? Json(*snapshot.failure) : Json(nullptr)},
      {"reports", std::move(reports)},
      {"extensions", std::move(extensions)},
  };
  const std::string encoded = platform::writeJsonSorted(document);
  // load() reads with the same limit, so a larger document could be written but not read back. The
  // check comes before the folder is created or the old document touched.
  if (encoded.size() > kMaximumDocumentBytes) throwFileError(FileError::fileWriteOutOfSpace);
  const auto opened = folder(true);
  if (!opened) throw platform::PrivateFolderError(opened.problem, opened.reason);
  impl::writeAtomically(opened.fd.get(), file_.filename().string(), encoded);
}

void ZYLDeviceCodecInventory::start(const std::string& context, bool force, Probe probe) {
  // Wraps a probe that keeps no journal, so that run() deals with one kind of probe.
  start(context, force, JournaledProbe([probe = std::move(probe)](ProbeJournal&) { return probe(); }));
}

void ZYLDeviceCodecInventory::start(const std::string& context, bool force, JournaledProbe probe) {
  // Held from the test of running_ until it is set, so two threads calling at once cannot both
  // queue a run.
  std::lock_guard lock(mutex_);
  if (running_) return;
  std::optional<Snapshot> seen = load(context);
  // A stored failure is complete too: a probe that failed is not repeated for this context without
  // `force`.
  if (!force && seen && seen->complete) {
    localFailure_.reset();
    return;
  }
  const std::uint64_t startGeneration = seen ? seen->generation : 0;
  // Set before the run is queued, so isRunning() is already true when the caller gets control
  // back.
  running_ = true;
  localFailure_.reset();
  queue_->async([this, context, force, seen = std::move(seen), startGeneration,
                 probe = std::move(probe)](std::stop_token stop) {
    run(context, force, seen, startGeneration, probe, stop);
  });
}

void ZYLDeviceCodecInventory::run(const std::string& context, bool force, const std::optional<Snapshot>& seen,
                                  std::uint64_t startGeneration, const JournaledProbe& probe,
                                  std::stop_token stop) {
  // Clears running_ on every way out. Being declared first it is destroyed last, after the lock is
  // closed, so whoever sees running_ false finds this run's writing done.
  struct ClearRunning {
    ZYLDeviceCodecInventory* inventory;
    ~ClearRunning() {
      std::lock_guard lock(inventory->mutex_);
      inventory->running_ = false;
    }
  } clearRunning{this};

  UniqueFd folder;
  UniqueFd lock;
  try {
    folder = platform::requirePrivateFolder(file_.parent_path(), {.create = true});
    lock = openLockFile(folder.get(), lockName());
    if (!lock) throwFileError(FileError::fileWriteNoPermission);
    const auto deadline =
        platform::monotonicNow() + std::chrono::duration_cast<platform::Nanoseconds>(lockTimeout_);
    // The lock is tried without blocking so that the deadline and a stop request are noticed
    // between tries. With a timeout of zero it is still tried once.
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
      if (platform::monotonicNow() >= deadline) throwFileError(FileError::fileLocking);
      if (!platform::sleepFor(kLockPollInterval, stop)) throwFileError(FileError::fileLocking);
    }
  } catch (...) {
    // Without the lock the document may belong to another run, so this failure is kept in memory
    // only.
    recordLocalFailure(context, describe(std::current_exception()));
    return;
  }

  // Closing `lock` on return releases the flock.
  const std::optional<Snapshot> current = load(context);
  // Another process may have finished while this run waited for the lock, so the document read by
  // start() no longer decides.
  if (current && current->complete) {
    if (!force) return;
    // A forced run goes ahead only over the report its caller saw. If that was generation 4 and 5
    // is there now, the newer one stands; if 4 was still "Checking" when seen and is complete now,
    // it stands as well.
    const bool sameRequest =
        current->generation == startGeneration && (!seen || seen->complete);
    if (!sameRequest) return;  // someone published after the request was made
  }

  // Only an abandoned run's journal is taken over: a forced run over a
  // complete report probes everything again.
  ProbeJournal journal = current && !current->complete
                             ? ProbeJournal::resume(folder.get(), journalName(), context, current->generation,
                                                    kMaximumDocumentBytes)
                             : ProbeJournal();
  Snapshot snapshot{.context = context, .generation = startGeneration + 1, .complete = false};
  try {
    // Stored before the probe starts, so that other processes can see a run in progress and a
    // later run can tell that this one was abandoned.
    save(snapshot);
  } catch (...) {
    recordLocalFailure(context, describe(std::current_exception()));
    return;
  }
  // The journal gets the generation of the "Checking" document just stored, because a run taking
  // over passes that document's generation to resume().
  journal.begin(folder.get(), journalName(), context, snapshot.generation, kMaximumDocumentBytes);

  snapshot.complete = true;
  try {
    // Errors of the probe and of storing its report, such as a malformed or oversized payload, end
    // in the same handler.
    snapshot.report = probe(journal);
    save(snapshot);
    ProbeJournal::discard(folder.get(), journalName());
    return;
  } catch (...) {
    // A report that save() refused would be refused again, so it has to go before the failure can
    // be stored.
    snapshot.report.reset();
    snapshot.failure = describe(std::current_exception());
  }
  try {
    save(snapshot);
    ProbeJournal::discard(folder.get(), journalName());
  } catch (...) {
    // The "Checking" document stays, and with it the journal the next run takes over.
    recordLocalFailure(context, describe(std::current_exception()));
  }
}

void ZYLDeviceCodecInventory::recordLocalFailure(const std::string& context, const std::string& reason) {
  std::lock_guard lock(mutex_);
  localFailure_ = LocalFailure{context, reason};
}

bool ZYLDeviceCodecInventory::isRunning() const {
  std::lock_guard lock(mutex_);
  return running_;
}

// Without a folder or an openable lock file the lock counts as free. An flock belongs to the
// opened file, so this separate open also notices a lock held by a run in the same process.
bool ZYLDeviceCodecInventory::lockIsFree() const {
  const auto opened = folder(false);
  if (!opened) return true;
  const UniqueFd lock = openLockFile(opened.fd.get(), lockName());
  if (!lock) return true;
  return ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0;  // closing releases it at once
}

std::optional<std::string> ZYLDeviceCodecInventory::read(const std::string& context) const {
  // While this object's run is pending nothing is returned, even if an older complete report is
  // still in the file.
  if (isRunning()) return std::nullopt;
  auto snapshot = load(context);
  if (!snapshot || !snapshot->complete) return std::nullopt;
  return std::move(snapshot->report);
}

std::optional<std::pair<std::uint64_t, std::string>> ZYLDeviceCodecInventory::completed(
    const std::string& context) const {
  if (isRunning()) return std::nullopt;
  auto snapshot = load(context);
  if (!snapshot || !snapshot->complete || !snapshot->report) return std::nullopt;
  // Both values come from one load(), so the number belongs to this very report.
  return std::pair{snapshot->generation, std::move(*snapshot->report)};
}

std::optional<std::uint64_t> ZYLDeviceCodecInventory::completedGeneration(const std::string& context) const {
  if (isRunning()) return std::nullopt;
  const auto snapshot = load(context);
  if (!snapshot || !snapshot->complete || !snapshot->report) return std::nullopt;
  return snapshot->generation;
}

ZYLDeviceCodecInventory::Publication ZYLDeviceCodecInventory::publication(const std::string& context) const {
  // Does not look at running_, so the generation can be followed during a run. No document gives
  // generation 0 without a report, "Checking" gives its generation with an empty payload, and a
  // failed run gives its generation without a report.
  auto snapshot = load(context);
  if (!snapshot) return {};
  if (!snapshot->complete) return {snapshot->generation, payload({}, Json::object())};
  return {snapshot->generation, std::move(snapshot->report)};
}

std::optional<std::string> ZYLDeviceCodecInventory::failure(const std::string& context) const {
  // A complete document outranks the local failure: if this object timed out on the lock but
  // another process finished, the shared outcome is what counts.
  if (const auto snapshot = load(context); snapshot && snapshot->complete) return snapshot->failure;
  {
    std::lock_guard lock(mutex_);
    if (localFailure_ && localFailure_->context == context) return localFailure_->reason;
  }
  const auto snapshot = load(context);
  return snapshot ? snapshot->failure : std::nullopt;
}

bool ZYLDeviceCodecInventory::isChecking(const std::string& context) const {
  if (isRunning()) return true;
  const auto snapshot = load(context);
  if (!snapshot || snapshot->complete) return false;
  // A "Checking" document with a free lock was left behind by a run that ended early, so nobody is
  // checking.
  return !lockIsFree();
}

// Polls until this object's run is over and the document is missing, complete or abandoned. These
// conditions are tested before the deadline, so a timeout of zero still looks once. NaN is handled
// apart because std::clamp would pass it through.
std::optional<std::string> ZYLDeviceCodecInventory::wait(const std::string& context, double timeout) const {
  // Beyond a year is as good as forever, and keeps the deadline representable.
  const double seconds = std::isnan(timeout) ? 0.0 : std::clamp(timeout, 0.0, 366.0 * 86400.0);
  const auto deadline =
      platform::monotonicNow() + std::chrono::duration_cast<platform::Nanoseconds>(std::chrono::duration<double>(seconds));
  for (;;) {
    if (!isRunning()) {
      const auto snapshot = load(context);
      if (!snapshot || snapshot->complete || lockIsFree()) break;
    }
    if (platform::monotonicNow() >= deadline) break;
    platform::sleepFor(kWaitPollInterval);
  }
  // The loop may have ended at the deadline with the run still going; an older report must not be
  // passed off as its result.
  if (isRunning()) return std::nullopt;
  auto snapshot = load(context);
  if (!snapshot || !snapshot->complete) return std::nullopt;
  return std::move(snapshot->report);
}

}  // namespace zyl::codec
