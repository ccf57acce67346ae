// The start of an Android host's stream: plain TCP control, clear media,
// H.264 only; afterwards the TCP connection is only watched for its end.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/clock.hpp"
#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/hello.hpp"
#include "stream-core/receiver/impl/handler_scope.hpp"
#include "stream-core/receiver/stream_receiver.hpp"

namespace zyl::core {
namespace {

// Sets up one clear stream, then watches its control connection. startAndroidHost binds the two
// UDP sockets first, because their ports go into the capability it sends over TCP; the hello that
// comes back fixes picture size, frame rate and audio channels. From these it builds the
// presenter, the decoder and, if there is sound, the player, and starts the tasks only once
// install has accepted them. monitorPlainControl runs as one of those tasks and uses the startup
// id to recognise its own stream.
constexpr std::uint16_t kMaximumDatagram = 1400;
constexpr int kWatchIntervalMilliseconds = 1000;

}  // namespace

void ZYLStreamReceiver::startAndroidHost(const ZYLIncomingStreamRequest& request,
                                         const ZYLStreamPlaybackOptions& options, const UUID& expectedStartup,
                                         std::stop_token cancellation) {
  // Every socket closes with its last owner, so a failure leaves none behind.
  const auto video = makeSharedSocket(makeUDPSocket(videoReceiveBuffer));
  const auto audio = makeSharedSocket(makeUDPSocket(audioReceiveBuffer));
  const auto control = makeSharedSocket(connectTCP(request.hostAddress, request.enginePort));

  const auto videoPort = localPort(video);
  const auto audioPort = localPort(audio);
  // localPort answers 0 for a socket it cannot query, and a 0 sent in the capability would name no
  // port for the host to send to.
  if (videoPort == 0 || audioPort == 0 || request.transportToken == 0) throw ZYLProtocolError::invalidValue();
  const ZYLCapability capability(
      {.flags = ZYLCapabilityFlags::audio | ZYLCapabilityFlags::udp | ZYLCapabilityFlags::separateAudioPort,
       .videoPort = videoPort,
       .audioPort = audioPort,
       .maximumDatagram = kMaximumDatagram,
       .sessionToken = request.transportToken,
       .pcSlices = std::nullopt});
  sendAll(capability.encoded(), control->fd());
  const auto hello = ZYLHello::parse(receiveExactly(ZYLHello::wireSize, control->fd()));
  // The capability offered neither HEVC, AV1 nor HDR, and the decoder below is built for H.264
  // only, so a hello that names anything else ends the start.
  if (!hello.androidHost() || hello.codec() != ZYLHello::codecH264 || hello.hdr()) {
    throw ZYLStreamReceiverError::unsupportedFormat();
  }

  const std::uint64_t token = request.transportToken;
  auto presenter = ZYLFramePresenter::create(token, expectedStartup, hello.framesPerSecond(),
                                             options.displayRefreshRate, false, options.framePacing, false, true,
                                             [weak = weak_from_this()](const ZYLVideoFrame::Ptr& frame) {
                                               // Declared before the locked receiver so that it is
                                               // destroyed after it: if this call holds the last
                                               // reference, the receiver's destructor still runs
                                               // inside the scope.
                                               const impl::HandlerScope scope;
                                               const auto receiver = weak.lock();
                                               if (receiver && receiver->frameHandler_) receiver->frameHandler_(frame);
                                             });
  auto renderTiming = std::make_shared<ZYLRenderTiming>();
  renderTiming->beginStartup(platform::uptimeSeconds());
  auto decoder = std::make_shared<ZYLVideoDecoder>(
      ZYLHello::codecH264, hello.width(), hello.height(), false, false, std::nullopt,
      frameOutput(expectedStartup, token, false, renderTiming, presenter,
                  streamingText(ZYLHello::codecH264, hello.width(), hello.height(), hello.framesPerSecond()), nullptr));
  std::shared_ptr<ZYLOpusPlayer> player;
  if (hello.audioChannels() != 0) {
    try {
      player = std::make_shared<ZYLOpusPlayer>(hello.audioChannels(), options.equalizerEnabled, true);
    } catch (...) {
      presenter->close();
      throw;
    }
  }
  // Comes before the tasks because frameOutput drops pictures until running_ is set and
  // activeGeneration_ equals this id. On a refusal the decoder is shut down first, since its
  // output feeds the presenter.
  if (!install(nullptr, control, video, audio, decoder, presenter, player, token, {}, false, std::nullopt,
               expectedStartup, cancellation)) {
    decoder->decoder.invalidate();
    if (player) player->stop();
    presenter->close();
    throw ZYLStreamReceiverError::streamStopped();
  }

  startTask(&ZYLStreamReceiver::plainControlTask_,
            [weak = weak_from_this(), control, expectedStartup](std::stop_token stop) {
              monitorPlainControl(weak, control, expectedStartup, stop);
            });
  VideoTask videoTask;
  videoTask.socket = video;
  videoTask.generation = expectedStartup;
  videoTask.token = token;
  videoTask.renderTiming = renderTiming;
  videoTask.decoder = decoder;
  videoTask.targetFPS = hello.framesPerSecond();
  startVideoTask(std::move(videoTask));
  if (player) {
    startAudioTask({.socket = audio, .generation = expectedStartup, .token = token, .player = player});
  }
}

// Locks the weak reference only for the length of each check, so watching does not keep the
// receiver alive. A stop during silence is noticed when poll times out, after about 1000 ms at
// most.
void ZYLStreamReceiver::monitorPlainControl(const std::weak_ptr<ZYLStreamReceiver>& weak, ZYLSharedSocket socket,
                                            UUID generation, std::stop_token stop) {
  if (!socket) return;
  const auto permitted = [&] {
    const auto receiver = weak.lock();
    return receiver && (!receiver->permission_ || receiver->permission_());
  };
  const auto current = [&] {
    const auto receiver = weak.lock();
    return receiver && receiver->isPlainControlRunning(socket, generation) && !stop.stop_requested();
  };
  while (permitted() && current()) {
    pollfd watched{socket->fd(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, kWatchIntervalMilliseconds);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;
    if ((watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
    // The host may send anything; only its end matters.
    std::uint8_t discarded = 0;
    // poll has reported data, so this does not wait; 0 means the host closed its side. Three
    // waiting bytes take three passes of the loop.
    if (::recv(socket->fd(), &discarded, 1, 0) < 1) break;
  }
  // The loop also ends on a stop or a withdrawn permission, so both checks run again; without them
  // a deliberate stop would be reported as a lost connection.
  if (!permitted() || !current()) return;
  if (const auto receiver = weak.lock()) receiver->stopWithError(generation, "The Host control connection closed", nullptr);
}

}  // namespace zyl::core
