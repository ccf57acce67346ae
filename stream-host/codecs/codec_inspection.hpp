#pragma once
// The device codec inspection and every codec question answered from it.
// One inventory file, one context and one probe runner per instance; the
// process has one shared instance (RuntimeVideoCapabilities), tests make
// their own over a temporary file and a fake runner.
//
// Threads: every member may be called from any thread. An inspection runs
// on the inventory's worker thread, one at a time per instance and, through
// the inventory's lock file, one at a time per file across processes. The
// queries never probe and never throw: each reads the stored report afresh
// and answers a failed or empty value when there is no usable report (none
// stored, an inspection running, another context, or a report the reader
// rejects).
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "codec-preparation/device_codec_inventory.hpp"
#include "platform/json.hpp"
#include "stream-host/codecs/codec_probe_runner.hpp"
#include "stream-host/codecs/device_report.hpp"
#include "stream-host/codecs/runtime_codec_matrix.hpp"
#include "stream-host/profile/stream_enumerations.hpp"

namespace zyl::host {

inline constexpr std::string_view kInspectionIncomplete = "Device inspection is incomplete or its stored report is invalid";
inline constexpr std::string_view kProfileNotInspected =
    "Profile is absent from the completed device inspection; use Video > Recheck";

class CodecInspection {
 public:
  // Nothing is read or probed yet. Without a runner no inspection starts
  // until one is installed.
  CodecInspection(std::filesystem::path inventoryFile, std::string context,
                  std::shared_ptr<CodecProbeRunner> runner = nullptr);
  CodecInspection(const CodecInspection&) = delete;
  CodecInspection& operator=(const CodecInspection&) = delete;

  void installRunner(std::shared_ptr<CodecProbeRunner> runner);
  const std::string& context() const { return context_; }
  codec::ZYLDeviceCodecInventory& inventory() { return inventory_; }

  // Asks the inventory to run the inspection (with `selected` added to the
  // grid) and returns at once; the inventory decides whether anything runs.
  void prepareStartup(bool force, const std::optional<RuntimeCodecProfile>& selected);
  // The context and the generation of its stored snapshot (0: none).
  std::pair<std::string, std::uint64_t> inventoryIdentity() const;
  // True while this instance, or another process on the same file, inspects.
  bool inspectionChecking() const;

  // stored() after starting a forced inspection that covers `profile`.
  RuntimeCodecMatrix detect(const RuntimeCodecProfile& profile, bool encode, bool decode, bool force);
  // The stored cells for `profile` (encode cells of exactly it, decode cells
  // of it at any bitrate), re-stamped with it, the first per GPU, backend,
  // codec, operation and hardware flag; else the failed matrix.
  RuntimeCodecMatrix stored(const RuntimeCodecProfile& profile, bool encode, bool decode) const;
  // The stored encode cells the mode admits (hardwareOnly: hardware cells,
  // softwareOnly: the others, hardwarePreferred: all). Tuning changes nothing.
  RuntimeCodecMatrix encoders(const RuntimeCodecProfile& profile, StreamEncoderMode mode,
                              std::optional<StreamEncoderTuning> tuning) const;
  // "WxH@F" → hardware decode bits of the 8-bit SDR 4:2:0 low-latency
  // profiles of that rtp flag; a key with no proven decoder maps to 0.
  std::map<std::string, std::uint16_t> decoderMasks(bool rtp) const;
  // The offered media profiles with a verdict per codec, the trial and its
  // fit to 1920×1080, 60 fps, 100 Mbit/s in front when they are new.
  platform::Json mediaProfiles(bool rtp, const std::optional<RuntimeCodecProfile>& trial, std::uint16_t allowed,
                               StreamEncoderMode mode) const;
  // Whether the stored H.264 4:4:4 probe of the mode and range gave 4:4:4.
  bool h264444(StreamEncoderMode mode, StreamColorRange range) const;

  // The six cells (H.264, HEVC, AV1; encode, decode) of the media engine,
  // support unknown, that stand for a profile without a usable report.
  static RuntimeCodecMatrix failed(const RuntimeCodecProfile& profile, const std::string& reason);

 private:
  // The stored report, or nothing; never throws. Parsed once per version of
  // the document: a settings page asks on every edit, and a large report
  // takes long to read and check.
  std::optional<DeviceReport> report() const;
  std::string failureReason() const;

  // What tells one version of the document from another.
  struct DocumentStamp {
    std::uintmax_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    friend bool operator==(const DocumentStamp&, const DocumentStamp&) = default;
  };
  static std::optional<DocumentStamp> stampOf(const std::filesystem::path& file);
  struct ReadReport {
    DocumentStamp stamp;
    std::optional<DeviceReport> report;
  };

  codec::ZYLDeviceCodecInventory inventory_;
  const std::string context_;
  mutable std::mutex reportLock_;
  mutable std::optional<ReadReport> lastRead_;
  mutable std::mutex runnerLock_;
  std::shared_ptr<CodecProbeRunner> runner_;
};

}  // namespace zyl::host
