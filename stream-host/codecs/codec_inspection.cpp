/*
 * Answers questions about video encoding and decoding from the stored result of a probing run.
 * prepareStartup hands a probing body to the inventory, and report reads the resulting document
 * back for this object's context, remembering the parsed form while the file stays the same. The
 * query methods from stored to h264444 build on report and start no probes; detect can request a
 * new run before it asks stored. Without a readable report, stored returns cells of unknown
 * support that carry a reason. runnerLock_ guards the runner, reportLock_ the remembered report.
 */
#include "stream-host/codecs/codec_inspection.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <tuple>

#include "smart-client/desktop/desktop_media_profile.hpp"
#include "stream-host/codecs/inspection_grid.hpp"
#include "stream-host/codecs/journaled_probe_runner.hpp"

namespace zyl::host {

CodecInspection::CodecInspection(std::filesystem::path inventoryFile, std::string context,
                                 std::shared_ptr<CodecProbeRunner> runner)
    : inventory_(std::move(inventoryFile)), context_(std::move(context)), runner_(std::move(runner)) {}

// A run that has already started keeps the runner it copied; the new one serves later calls of
// prepareStartup.
void CodecInspection::installRunner(std::shared_ptr<CodecProbeRunner> runner) {
  const std::lock_guard guard(runnerLock_);
  runner_ = std::move(runner);
}

void CodecInspection::prepareStartup(bool force, const std::optional<RuntimeCodecProfile>& selected) {
  std::shared_ptr<CodecProbeRunner> runner;
  {
    // The lock covers just the copy, so installRunner is not held up while the run is being
    // started.
    const std::lock_guard guard(runnerLock_);
    runner = runner_;
  }
  // Without a runner the call ends quietly and starts nothing; queries go on using what the
  // inventory holds.
  if (!runner) return;
  // The body holds its own reference to the runner and nothing of this object.
  inventory_.start(context_, force, [runner, selected](codec::ProbeJournal& journal) {
    // The destructor calls finished() however the body is left, exceptions included. The guard is
    // declared before resumed, so the wrapper is destroyed before the runner is told.
    const struct Finished {
      CodecProbeRunner& runner;
      ~Finished() { runner.finished(); }
    } finished{*runner};
    JournaledProbeRunner resumed(*runner, journal);
    return runInspection(resumed, selected).data();
  });
}

// Generation 0 is the answer when the publication cannot be read; the context is still returned
// with it.
std::pair<std::string, std::uint64_t> CodecInspection::inventoryIdentity() const {
  try {
    return {context_, inventory_.publication(context_).generation};
  } catch (const std::exception&) {
    return {context_, 0};
  }
}

// A state that cannot be read counts as not checking.
bool CodecInspection::inspectionChecking() const {
  try {
    return inventory_.isChecking(context_);
  } catch (const std::exception&) {
    return false;
  }
}

// Replacing the file normally shows in its inode, rewriting it in place in its size or time, so
// comparing these five values spots a new document without parsing it. A file that cannot be
// examined has no stamp.
std::optional<CodecInspection::DocumentStamp> CodecInspection::stampOf(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return std::nullopt;
  return CodecInspection::DocumentStamp{static_cast<std::uintmax_t>(status.st_dev),
                                        static_cast<std::uintmax_t>(status.st_ino),
                                        static_cast<std::uintmax_t>(status.st_size),
                                        static_cast<std::int64_t>(status.st_mtim.tv_sec),
                                        static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

std::optional<DeviceReport> CodecInspection::report() const {
  // Held for the entire read, so concurrent callers take turns and a later one can use what the
  // earlier one parsed.
  std::lock_guard lock(reportLock_);
  // A run of this object reads as nothing until it ends, whatever the file holds.
  const bool running = inventory_.isRunning();
  // The stamp is taken before the read; taken afterwards, it could tie old content to a newer
  // file. A run in progress gives no stamp, which bypasses the remembered report and also keeps
  // this read from being remembered.
  const auto stamp = running ? std::nullopt : stampOf(inventory_.file());
  // The remembered value may itself be empty: a document that could not be parsed is not tried
  // again until its stamp changes.
  if (stamp && lastRead_ && lastRead_->stamp == *stamp) return lastRead_->report;
  std::optional<DeviceReport> read;
  try {
    if (const auto data = inventory_.read(context_)) read = DeviceReport::read(*data);
  } catch (const std::exception&) {
    read.reset();
  }
  // Kept only when the document did not change while it was read.
  if (stamp && stampOf(inventory_.file()) == stamp && !inventory_.isRunning()) {
    lastRead_ = ReadReport{*stamp, read};
  } else {
    lastRead_.reset();
  }
  return read;
}

// Falls back to the general incomplete reason both when no failure is recorded and when looking it
// up throws.
std::string CodecInspection::failureReason() const {
  try {
    if (auto failure = inventory_.failure(context_)) return std::move(*failure);
  } catch (const std::exception&) {
  }
  return std::string(kInspectionIncomplete);
}

// Fills a table with an encode and a decode cell per codec, marked unknown and carrying the
// reason, so a missing inspection can be told from a codec that was found unsupported.
RuntimeCodecMatrix CodecInspection::failed(const RuntimeCodecProfile& profile, const std::string& reason) {
  RuntimeCodecMatrix matrix{{}, profile};
  for (const RuntimeVideoCodec codec : allRuntimeVideoCodecs) {
    for (const RuntimeCodecOperation operation : {RuntimeCodecOperation::encode, RuntimeCodecOperation::decode}) {
      RuntimeCodecCapability cell;
      cell.gpuID = std::string(kMediaEngineGPUID);
      cell.gpu = std::string(kMediaEngineGPUName);
      cell.backend = std::string(kMediaEngineBackend);
      cell.codec = codec;
      cell.operation = operation;
      cell.profile = profile;
      cell.reason = reason;
      cell.observation = ZYLCodecObservation{static_cast<std::uint32_t>(codec), native(operation), ZYLCodecSupportUnknown,
                                             profile.native(), 0, 1};
      matrix.entries.push_back(std::move(cell));
    }
  }
  return matrix;
}

RuntimeCodecMatrix CodecInspection::detect(const RuntimeCodecProfile& profile, bool encode, bool decode, bool force) {
  // Nothing here waits for the run; the answer is whatever stored finds right afterwards.
  if (force) prepareStartup(true, profile);
  return stored(profile, encode, decode);
}

namespace {

bool sameButBitrate(RuntimeCodecProfile a, const RuntimeCodecProfile& b) {
  // a is a copy, so its bitrate can be overwritten and the full comparison reused for the other
  // fields.
  a.bitrate = b.bitrate;
  return a == b;
}

// An encode result is tied to the exact profile, bitrate included, while a decode result is reused
// across bitrates. With cells inspected at 20 Mbit/s and a request for 50, otherwise equal, decode
// is taken and encode is not.
bool takes(const RuntimeCodecCapability& cell, const RuntimeCodecProfile& asked, bool encode, bool decode) {
  if (cell.operation == RuntimeCodecOperation::encode) return encode && cell.profile == asked;
  return decode && sameButBitrate(cell.profile, asked);
}

// Returns a tuple of references, so the cells must outlive the comparison.
auto identity(const RuntimeCodecCapability& cell) {
  return std::tie(cell.gpuID, cell.backend, cell.codec, cell.operation);
}

bool admitted(const RuntimeCodecCapability& cell, StreamEncoderMode mode) {
  // hardwarePreferred admits both kinds of cell; no ranking happens here.
  switch (mode) {
    case StreamEncoderMode::hardwareOnly: return cell.hardware();
    case StreamEncoderMode::softwareOnly: return !cell.hardware();
    case StreamEncoderMode::hardwarePreferred: return true;
  }
  // Reached just for a value outside the enumerators.
  return true;
}

// One "encoders" verdict of a media-profile entry.
RuntimeCodecSupport verdict(const RuntimeCodecMatrix& candidate, RuntimeVideoCodec codec, std::uint16_t allowed,
                            StreamEncoderMode mode) {
  // A codec outside the allowed mask is unsupported whatever its cells say.
  if ((allowed & codecBit(codec)) == 0) return RuntimeCodecSupport::unsupported;
  bool any = false;
  bool unknown = false;
  for (const RuntimeCodecCapability& cell : candidate.entries) {
    if (cell.codec != codec || cell.operation != RuntimeCodecOperation::encode || !admitted(cell, mode)) continue;
    // One usable cell settles the verdict, even if earlier cells were unknown.
    if (cell.usable(candidate.profile)) return RuntimeCodecSupport::supported;
    any = true;
    unknown = unknown || cell.support() == RuntimeCodecSupport::unknown;
  }
  // Unsupported needs evidence: at least one admitted cell and none that is unknown. One
  // unsupported plus one unknown cell gives unknown, and so does a candidate without cells.
  return any && !unknown ? RuntimeCodecSupport::unsupported : RuntimeCodecSupport::unknown;
}

platform::Json mediaProfileEntry(const RuntimeCodecMatrix& candidate, std::uint16_t allowed, StreamEncoderMode mode) {
  const RuntimeCodecProfile& p = candidate.profile;
  platform::Json encoders = platform::Json::array();
  // Disallowed codecs are listed too, with the verdict unsupported, so the array has the same
  // codecs for each profile.
  for (const RuntimeVideoCodec codec : allRuntimeVideoCodecs) {
    encoders.push_back({{"codec", name(codec)}, {"support", rawValue(verdict(candidate, codec, allowed, mode))}});
  }
  return platform::Json{{"profile",
                         {{"width", p.width},
                          {"height", p.height},
                          {"fps", p.fps},
                          {"bitDepth", p.bitDepth},
                          {"bitrate", p.bitrate},
                          {"lowLatency", p.lowLatency},
                          {"hdr", p.hdr},
                          {"chroma444", p.chroma444}}},
                        {"encoders", encoders}};
}

// The trial fitted to 1920×1080, 60 fps and 100 Mbit/s, as a grid-style profile.
std::optional<RuntimeCodecProfile> fittedTrial(const RuntimeCodecProfile& trial, bool rtp) {
  // DesktopMediaProfile takes its bitrate in Mbit/s while the codec profile uses bit/s, hence the
  // division here and the multiplication on return.
  const smart::DesktopMediaProfile desktop(trial.width, trial.height, trial.fps, trial.bitrate / 1'000'000, "normal", "auto");
  // The predicate accepts everything, so it rules out no candidate by itself.
  const auto fitted = desktop.fitted(1920, 1080, 60, 100, [](const smart::DesktopMediaProfile&) { return true; });
  if (!fitted) return std::nullopt;
  // Size, frame rate and bitrate come from the fitted trial; bit depth and the flags before rtp
  // are fixed values rather than the trial's own.
  return RuntimeCodecProfile{fitted->width, fitted->height, fitted->fps, 8, fitted->bitrateMbps * 1'000'000,
                             true,          false,          false,       rtp};
}

}  // namespace

RuntimeCodecMatrix CodecInspection::stored(const RuntimeCodecProfile& profile, bool encode, bool decode) const {
  const auto stored = report();
  if (!stored) return failed(profile, failureReason());
  RuntimeCodecMatrix result{{}, profile};
  for (const RuntimeCodecMatrix& matrix : stored->matrices) {
    for (RuntimeCodecCapability cell : matrix.entries) {
      if (!takes(cell, profile, encode, decode)) continue;
      // A decode cell may come from a run at another bitrate, so it is relabelled with the
      // requested profile in both places that hold one. The loop takes cells by value to allow
      // this.
      cell.profile = profile;
      cell.observation.profile = profile.native();
      // The same decoder can turn up in several matrices that differ in bitrate; the first one is
      // kept. hardware() is compared as well, so a hardware and a software cell of one backend
      // both survive.
      const bool seen = std::any_of(result.entries.begin(), result.entries.end(), [&](const RuntimeCodecCapability& kept) {
        return identity(kept) == identity(cell) && kept.hardware() == cell.hardware();
      });
      if (!seen) result.entries.push_back(std::move(cell));
    }
  }
  // Here a report exists but holds no matching cell, which gets a reason of its own instead of the
  // one from failureReason.
  if (result.entries.empty()) return failed(profile, std::string(kProfileNotInspected));
  return result;
}

RuntimeCodecMatrix CodecInspection::encoders(const RuntimeCodecProfile& profile, StreamEncoderMode mode,
                                             std::optional<StreamEncoderTuning>) const {
  RuntimeCodecMatrix matrix = stored(profile, true, false);
  // The filter also applies to the unknown cells of a failed lookup, and it can leave the matrix
  // empty.
  std::erase_if(matrix.entries, [mode](const RuntimeCodecCapability& cell) { return !admitted(cell, mode); });
  return matrix;
}

std::map<std::string, std::uint16_t> CodecInspection::decoderMasks(bool rtp) const {
  std::map<std::string, std::uint16_t> masks;
  const auto stored = report();
  if (!stored) return masks;
  for (const RuntimeCodecMatrix& matrix : stored->matrices) {
    const RuntimeCodecProfile& p = matrix.profile;
    // The key below holds just size and frame rate, so profiles with another bit depth, HDR, 4:4:4
    // or no low latency are left out rather than mixed in.
    if (p.rtp != rtp || p.bitDepth != 8 || !p.lowLatency || p.hdr || p.chroma444) continue;
    const std::string key = std::to_string(p.width) + "x" + std::to_string(p.height) + "@" + std::to_string(p.fps);
    // Matrices with equal size and rate, such as 1920x1080@60 at two bitrates, merge into one
    // mask; a new key starts from 0.
    masks[key] |= matrix.flags(RuntimeCodecOperation::decode, std::nullopt, true);
  }
  return masks;
}

platform::Json CodecInspection::mediaProfiles(bool rtp, const std::optional<RuntimeCodecProfile>& trial,
                                              std::uint16_t allowed, StreamEncoderMode mode) const {
  std::vector<RuntimeCodecMatrix> candidates;
  if (const auto stored = report()) {
    for (const RuntimeCodecMatrix& matrix : stored->matrices) {
      if (matrix.profile.rtp == rtp) candidates.push_back(matrix);
    }
  }
  if (trial) {
    // An added extra goes to the front, so a new fitted profile ends up ahead of the trial. A
    // profile already present keeps its place, and a trial that equals its fitted form appears
    // once.
    for (const auto& extra : {std::optional<RuntimeCodecProfile>(trial), fittedTrial(*trial, rtp)}) {
      if (!extra) continue;
      const bool present = std::any_of(candidates.begin(), candidates.end(),
                                       [&](const RuntimeCodecMatrix& candidate) { return candidate.profile == *extra; });
      // The extra has no cells, so verdict gives unknown for its allowed codecs and unsupported
      // for the others.
      if (!present) candidates.insert(candidates.begin(), RuntimeCodecMatrix{{}, *extra});
    }
  }
  platform::Json entries = platform::Json::array();
  for (const RuntimeCodecMatrix& candidate : candidates) entries.push_back(mediaProfileEntry(candidate, allowed, mode));
  return entries;
}

bool CodecInspection::h264444(StreamEncoderMode mode, StreamColorRange range) const {
  const auto stored = report();
  if (!stored) return false;
  // The key joins the two raw enum numbers with a colon, so 1 and 2 look up "1:2". A combination
  // without an entry counts as false.
  const auto found = stored->h264444.find(std::to_string(rawValue(mode)) + ":" + std::to_string(rawValue(range)));
  return found != stored->h264444.end() && found->second;
}

}  // namespace zyl::host
