// A local desktop stream through the smart engine, which this system lacks.
#include <string_view>

#include "platform/json.hpp"
#include "stream-core/receiver/impl/handler_scope.hpp"
#include "stream-core/receiver/stream_receiver.hpp"

namespace zyl::core {
namespace {

// Sets up a local desktop stream by creating a frame presenter, checking and parsing the profile,
// and then opening the playback with both. Frames would travel from the playback through a weak
// sink into the presenter, and from there to frameHandler_ if the stream is still current. An
// oversized or non-object profile ends the start with an exception.
constexpr std::size_t kProfileLimit = 16'384;

}  // namespace

void ZYLStreamReceiver::startLocalSmart(const ZYLIncomingStreamRequest& request, const ZYLLocalSmartSetup& setup,
                                        const ZYLLocalDesktopMedia& media, const ZYLStreamPlaybackOptions& options,
                                        const UUID& generation, const StateHandler& /*state: unused here*/) {
  // The presenter's callback holds only a weak reference, so it cannot keep the receiver alive.
  std::weak_ptr<ZYLStreamReceiver> weak = weak_from_this();
  auto permission = media.permission;
  auto presenter = ZYLFramePresenter::create(
      request.transportToken, generation, request.framesPerSecond, options.displayRefreshRate,
      options.reducePresentationFrameRate, options.framePacing, false, false,
      [weak, permission, generation](const ZYLVideoFrame::Ptr& frame) {
        const impl::HandlerScope scope;
        const auto receiver = weak.lock();
        if (!receiver) return;
        if (permission && !permission->permitsCached()) return;
        {
          // The generation check drops frames that belong to an earlier start. The lock ends with
          // this block, so frameHandler_ runs without it.
          std::lock_guard guard(receiver->lock_);
          if (!receiver->running_ || receiver->activeGeneration_ != generation) return;
        }
        if (receiver->frameHandler_) receiver->frameHandler_(frame);
      });

  // The start fails below, so the presenter is dropped on every path.
  struct CloseOnExit {
    std::shared_ptr<ZYLFramePresenter> presenter;
    ~CloseOnExit() { presenter->close(); }
  } closeOnExit{presenter};

  // The limit itself is refused: 16383 bytes is the largest profile that gets parsed.
  if (setup.profile.size() >= kProfileLimit) throw ZYLControlError::invalidResponse();
  const auto profile = platform::parseJson(
      std::string_view(reinterpret_cast<const char*>(setup.profile.data()), setup.profile.size()));
  if (!profile.is_object()) throw ZYLControlError::invalidResponse();
  // Weak, so the playback's callback does not prolong the presenter's life; frames that come after
  // it is gone are dropped.
  std::weak_ptr<ZYLFramePresenter> sink = presenter;
  ZYLLocalSmartPlayback::open(setup.configuration, profile, permission, options.equalizerEnabled, setup.exchange,
                              [sink](const platform::PixelBuffer& frame, std::uint64_t timestampMicros) {
                                if (auto target = sink.lock()) target->submit(frame, timestampMicros);
                              });
}

}  // namespace zyl::core
