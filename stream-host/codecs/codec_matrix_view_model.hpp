#pragma once
// What the codec matrix panel shows, without its toolkit: the profile the
// user picks, the matrix last read for it, the per-GPU sections, the status
// cells with their colours and tooltips, and the refresh that reads the
// stored inspection off the main thread.
//
// Threads: every member runs on the main thread (platform::MainQueue's).
// The inspection start and the stored read run on platform::GlobalQueue;
// their result comes back in one main-queue step that sets the matrix and
// clears pending together, then calls the change observer.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stream-host/codecs/runtime_codec_matrix.hpp"

namespace zyl::host {

// Fixed texts of the panel, shown as they stand in both languages.
inline constexpr std::string_view kCodecMatrixNoMatrixText =
    "Unsupported · Periksa ulang untuk memvalidasi profil perangkat ini.";
inline constexpr std::array<std::string_view, 3> kCodecMatrixLegend{
    "Supported jika profil lolos probe", "Unsupported jika profil tidak lolos probe",
    "Status berlaku untuk konfigurasi di atas. Hasil pemeriksaan gagal tidak dipilih otomatis."};
inline constexpr std::string_view kCodecMatrixUnknownGPU = "Device identity unavailable";
inline constexpr std::string_view kCodecStatusSupported = "\u2713 Supported";
inline constexpr std::string_view kCodecStatusUnsupported = "\u2212 Unsupported";
// This build's codec layer, named where the panel names the backend.
inline constexpr std::string_view kCodecMatrixBackend = "FFmpeg";

// One choice of a profile pop-up: its shown text and its value.
struct CodecMatrixChoice {
  std::string_view text;
  int value;
};
inline constexpr std::array<CodecMatrixChoice, 2> kCodecMatrixWidthChoices{{{"1920 × 1080", 1920},
                                                                           {"3840 × 2160", 3840}}};
inline constexpr std::array<CodecMatrixChoice, 2> kCodecMatrixFpsChoices{{{"60 FPS", 60}, {"120 FPS", 120}}};
inline constexpr std::array<CodecMatrixChoice, 2> kCodecMatrixDepthChoices{{{"8-bit", 8}, {"10-bit", 10}}};

enum class CodecMatrixAppearance { light, dark };

// One status cell as drawn: colours are opaque sRGB as 0xRRGGBB.
struct CodecStatusCell {
  bool supported = false;
  std::string text;
  std::string tooltip;
  std::uint32_t textColor = 0;
  std::uint32_t backgroundColor = 0;
};

// The hardware cells of one GPU, in matrix order, under their heading.
struct CodecMatrixSection {
  std::string gpuID;
  std::string heading;
  std::vector<RuntimeCodecCapability> capabilities;
};

// The catalog texts of the panel in the current interface language.
struct CodecMatrixTexts {
  std::string title;
  std::string subtitle;
  std::string recheck;
  std::string checking;
  std::string details;
  std::string operation;
  std::string unverified;

  static CodecMatrixTexts current();
};

// Where the panel's matrix comes from: the process's inspection, or a
// script in tests. Both functions are called on a background thread.
struct CodecMatrixSource {
  std::function<void(const RuntimeCodecProfile&)> startForcedInspection;
  std::function<RuntimeCodecMatrix(const RuntimeCodecProfile&)> stored;

  // RuntimeVideoCapabilities::prepareStartup(true, profile) and
  // RuntimeVideoCapabilities::stored(profile, true, true).
  static CodecMatrixSource runtime();
};

class RuntimeCodecMatrixViewModel : public std::enable_shared_from_this<RuntimeCodecMatrixViewModel> {
 public:
  using SessionSummary = std::function<std::string()>;
  using Streaming = std::function<bool()>;

  // 1920 wide, 60 fps, 8-bit, low latency, no matrix, not pending.
  static std::shared_ptr<RuntimeCodecMatrixViewModel> create(SessionSummary sessionSummary, Streaming streaming,
                                                             CodecMatrixSource source = CodecMatrixSource::runtime());

  int width() const { return width_; }
  int fps() const { return fps_; }
  int depth() const { return depth_; }
  bool latency() const { return latency_; }
  const std::optional<RuntimeCodecMatrix>& matrix() const { return matrix_; }
  bool pending() const { return pending_; }
  std::string sessionSummary() const { return sessionSummary_(); }

  // A change runs refresh(false). A value the pop-up does not offer is
  // refused (false) and changes nothing.
  bool setWidth(int width);
  bool setFps(int fps);
  bool setDepth(int depth);
  void setLatency(bool latency);

  // Called on the main thread after every change of the state.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  // The profile a refresh asks for now.
  RuntimeCodecProfile requestedProfile() const;
  // Dropped while pending; a forced one is ignored while streaming. Starts
  // the forced inspection first when forced, then reads the stored matrix.
  void refresh(bool force);

  // The sections of the current matrix (none without one).
  std::vector<CodecMatrixSection> sections() const;
  // True when the no-matrix text shows: no matrix and nothing pending.
  bool showsNoMatrixText() const { return !matrix_ && !pending_; }

  static std::vector<CodecMatrixSection> sections(const RuntimeCodecMatrix& matrix);
  // The first capability of `capabilities` for the operation and codec.
  static const RuntimeCodecCapability* capability(const std::vector<RuntimeCodecCapability>& capabilities,
                                                  RuntimeCodecOperation operation, RuntimeVideoCodec codec);
  static CodecStatusCell status(const RuntimeCodecCapability* capability, CodecMatrixAppearance appearance);

 private:
  RuntimeCodecMatrixViewModel(SessionSummary sessionSummary, Streaming streaming, CodecMatrixSource source);
  void changed() const;

  int width_ = 1920;
  int fps_ = 60;
  int depth_ = 8;
  bool latency_ = true;
  std::optional<RuntimeCodecMatrix> matrix_;
  bool pending_ = false;
  const SessionSummary sessionSummary_;
  const Streaming streaming_;
  const CodecMatrixSource source_;
  std::function<void()> onChange_;
};

}  // namespace zyl::host
