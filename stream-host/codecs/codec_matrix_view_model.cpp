/*
 * Turns stored codec inspection results into what a matrix panel draws. The setters change one
 * part of the profile and start a refresh, which reads the matrix on a background queue and
 * delivers it on the main queue. There the matrix replaces the empty state and the observer runs,
 * so a panel can pull the sections and look up and colour each cell. The pending flag ties this
 * together: it admits one read at a time and is cleared only by the delivery step.
 */
#include "stream-host/codecs/codec_matrix_view_model.hpp"

#include <algorithm>
#include <utility>

#include "platform/global_queue.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"

namespace zyl::host {
namespace {

// Compares values only, so a choice's shown text can change without affecting which settings are
// accepted.
template <std::size_t N>
bool offered(const std::array<CodecMatrixChoice, N>& choices, int value) {
  return std::any_of(choices.begin(), choices.end(), [value](const CodecMatrixChoice& c) { return c.value == value; });
}

}  // namespace

CodecMatrixTexts CodecMatrixTexts::current() {
  return {
      .title = ZYLHostRoleText::localizedCopy("Dukungan codec perangkat"),
      .subtitle = ZYLHostRoleText::localizedCopy("Hardware encode dan decode · per GPU dan backend"),
      .recheck = ZYLHostRoleText::localizedCopy("Periksa ulang"),
      .checking = ZYLHostRoleText::localizedCopy("Checking · Memeriksa konfigurasi…"),
      .details = ZYLHostRoleText::localizedCopy("Detail Host ↔ Receiver"),
      .operation = ZYLHostRoleText::localizedCopy("Operasi"),
      .unverified = ZYLHostRoleText::localizedCopy("Belum terverifikasi"),
  };
}

CodecMatrixSource CodecMatrixSource::runtime() {
  return {
      .startForcedInspection = [](const RuntimeCodecProfile& profile) {
        RuntimeVideoCapabilities::prepareStartup(true, profile);
      },
      .stored = [](const RuntimeCodecProfile& profile) { return RuntimeVideoCapabilities::stored(profile, true, true); },
  };
}

std::shared_ptr<RuntimeCodecMatrixViewModel> RuntimeCodecMatrixViewModel::create(SessionSummary sessionSummary,
                                                                                  Streaming streaming,
                                                                                  CodecMatrixSource source) {
  // The constructor is private, so std::make_shared cannot reach it. Shared ownership is required
  // because refresh takes weak_from_this(), which would be empty for an object no shared_ptr owns.
  return std::shared_ptr<RuntimeCodecMatrixViewModel>(
      new RuntimeCodecMatrixViewModel(std::move(sessionSummary), std::move(streaming), std::move(source)));
}

RuntimeCodecMatrixViewModel::RuntimeCodecMatrixViewModel(SessionSummary sessionSummary, Streaming streaming,
                                                         CodecMatrixSource source)
    : sessionSummary_(std::move(sessionSummary)), streaming_(std::move(streaming)), source_(std::move(source)) {}

bool RuntimeCodecMatrixViewModel::setWidth(int width) {
  if (!offered(kCodecMatrixWidthChoices, width)) return false;
  // The new width is stored before the comparison, so the refresh already builds its profile from
  // it. Choosing the current width again returns true without a new read.
  if (std::exchange(width_, width) != width) refresh(false);
  return true;
}

bool RuntimeCodecMatrixViewModel::setFps(int fps) {
  if (!offered(kCodecMatrixFpsChoices, fps)) return false;
  if (std::exchange(fps_, fps) != fps) refresh(false);
  return true;
}

bool RuntimeCodecMatrixViewModel::setDepth(int depth) {
  if (!offered(kCodecMatrixDepthChoices, depth)) return false;
  if (std::exchange(depth_, depth) != depth) refresh(false);
  return true;
}

void RuntimeCodecMatrixViewModel::setLatency(bool latency) {
  if (std::exchange(latency_, latency) != latency) refresh(false);
}

RuntimeCodecProfile RuntimeCodecMatrixViewModel::requestedProfile() const {
  // The bitrate grows with the frame rate from a 60 fps base: 1920 wide at 120 fps gives 40
  // Mbit/s, while 3840 wide at 120 fps would give 160 and is capped at 100. The 64-bit base
  // matters, since 80,000,000 * 120 does not fit in 32 bits.
  const std::int64_t base = width_ == 3840 ? 80'000'000 : 20'000'000;
  return {
      .width = width_,
      .height = width_ == 3840 ? 2160 : 1080,
      .fps = fps_,
      .bitDepth = depth_,
      .bitrate = std::min<std::int64_t>(100'000'000, base * fps_ / 60),
      .lowLatency = latency_,
      .hdr = false,
      .chroma444 = false,
      .rtp = false,
  };
}

void RuntimeCodecMatrixViewModel::refresh(bool force) {
  if (pending_) return;
  // Checked before any state changes, so a refused recheck leaves the shown matrix in place.
  if (force && streaming_ && streaming_()) return;
  const auto profile = requestedProfile();
  // Set before the matrix is dropped and the observer called, so the observer sees a read in
  // progress and not the no-matrix text.
  pending_ = true;
  matrix_.reset();
  changed();
  // The background task holds only copies: the model may go away first.
  platform::GlobalQueue::async(platform::GlobalQueue::Priority::userInitiated,
                               [weak = weak_from_this(), source = source_, profile, force] {
                                 if (force && source.startForcedInspection) source.startForcedInspection(profile);
                                 // Without a stored function the result is an empty matrix for the
                                 // profile, which still counts as a matrix: no sections, and no
                                 // no-matrix text.
                                 auto matrix = source.stored ? source.stored(profile) : RuntimeCodecMatrix{{}, profile};
                                 platform::MainQueue::async([weak, matrix = std::move(matrix)]() mutable {
                                   // Locked only here, so a waiting read does not keep a closed
                                   // panel's model alive.
                                   const auto self = weak.lock();
                                   if (!self) return;
                                   self->matrix_ = std::move(matrix);
                                   self->pending_ = false;
                                   self->changed();
                                 });
                               });
}

std::vector<CodecMatrixSection> RuntimeCodecMatrixViewModel::sections() const {
  return matrix_ ? sections(*matrix_) : std::vector<CodecMatrixSection>{};
}

std::vector<CodecMatrixSection> RuntimeCodecMatrixViewModel::sections(const RuntimeCodecMatrix& matrix) {
  std::vector<std::string> ids;
  for (const auto& cell : matrix.entries) {
    if (cell.hardware()) ids.push_back(cell.gpuID);
  }
  // std::unique removes only neighbouring duplicates, so sorting must come first: b, a, b becomes
  // a, b, b and then a, b. It also makes the section order follow the GPU id, not the matrix.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  std::vector<CodecMatrixSection> result;
  for (const auto& id : ids) {
    CodecMatrixSection section{.gpuID = id, .heading = {}, .capabilities = {}};
    for (const auto& cell : matrix.entries) {
      if (cell.hardware() && cell.gpuID == id) section.capabilities.push_back(cell);
    }
    section.heading = section.capabilities.empty() ? std::string(kCodecMatrixUnknownGPU) : section.capabilities[0].gpu;
    result.push_back(std::move(section));
  }
  return result;
}

// The result points into the caller's vector, so it is valid only while that vector lives
// unchanged; null means no cell matches.
const RuntimeCodecCapability* RuntimeCodecMatrixViewModel::capability(
    const std::vector<RuntimeCodecCapability>& capabilities, RuntimeCodecOperation operation, RuntimeVideoCodec codec) {
  const auto found = std::find_if(capabilities.begin(), capabilities.end(), [&](const RuntimeCodecCapability& cell) {
    return cell.operation == operation && cell.codec == codec;
  });
  return found == capabilities.end() ? nullptr : &*found;
}

CodecStatusCell RuntimeCodecMatrixViewModel::status(const RuntimeCodecCapability* capability,
                                                    CodecMatrixAppearance appearance) {
  // A missing cell and any support value other than supported look the same; only the tooltip
  // tells them apart.
  const bool supported = capability != nullptr && capability->support() == RuntimeCodecSupport::supported;
  const bool dark = appearance == CodecMatrixAppearance::dark;
  CodecStatusCell cell;
  cell.supported = supported;
  cell.text = supported ? kCodecStatusSupported : kCodecStatusUnsupported;
  cell.tooltip = capability ? capability->reason : ZYLHostRoleText::localizedCopy("Belum terverifikasi");
  if (supported) {
    cell.textColor = dark ? 0x86D9AD : 0x1A6B45;
    cell.backgroundColor = dark ? 0x23392E : 0xEDF7F0;
  } else {
    cell.textColor = dark ? 0xE6AD9D : 0x865041;
    cell.backgroundColor = dark ? 0x3C2D29 : 0xF9F0EC;
  }
  return cell;
}

void RuntimeCodecMatrixViewModel::changed() const {
  if (onChange_) onChange_();
}

}  // namespace zyl::host
