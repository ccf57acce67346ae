// The statistics report: once a second while ICE is connected, the stack's
// report becomes a "stats" event; the first usable route with the bootstrap
// channel open becomes "ready", later changes "route".
#include <chrono>
#include <string>

#include "api/make_ref_counted.h"
#include "api/stats/rtc_stats_collector_callback.h"
#include "webrtc-peer/dtls_identity.hpp"
#include "webrtc-peer/peer.hpp"
#include "webrtc-peer/statistics.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;

// Holds the peer weakly: a report that arrives after the peer is gone is dropped, and a pending
// request does not keep the peer alive.
class Stats : public ::webrtc::RTCStatsCollectorCallback {
 public:
  explicit Stats(std::weak_ptr<Peer> peer) : peer_(std::move(peer)) {}

  void OnStatsDelivered(const rtc::scoped_refptr<const ::webrtc::RTCStatsReport>& report) override {
    if (const auto peer = peer_.lock()) peer->statistics_delivered(report);
  }

 private:
  const std::weak_ptr<Peer> peer_;
};

std::string mid_of(const rtc::scoped_refptr<::webrtc::RtpTransceiverInterface>& transceiver) {
  // A transceiver has no mid before negotiation. The empty string then makes statistics::rtp()
  // give an empty block instead of matching some stream.
  if (!transceiver) return {};
  const auto mid = transceiver->mid();
  return mid ? *mid : std::string();
}

}  // namespace

void Peer::request_statistics(Clock::time_point now) {
  // One request at a time, at least a second apart. The next time counts from this call, so a late
  // call shifts the schedule and causes no burst.
  if (statistics_in_flight_ || now < next_statistics_ || !ice_connected_ || !connection_) return;
  statistics_in_flight_ = true;
  next_statistics_ = now + std::chrono::seconds(1);
  connection_->GetStats(rtc::make_ref_counted<Stats>(weak()).get());
}

// Hands the report over to a posted task, which publishes it. The lambda's reference keeps the
// report alive until then.
void Peer::statistics_delivered(const rtc::scoped_refptr<const ::webrtc::RTCStatsReport>& report) {
  if (closed_) return;
  const bool posted = post(
      "stats",
      [report](Peer& peer) {
        // Cleared before the checks below, so that a null report does not block the next request.
        peer.statistics_in_flight_ = false;
        if (peer.closed_ || !report) return;
        peer.publish_stats(report->ToJson(), report->timestamp_us());
      },
      0);
  // A refused delivery would otherwise silence statistics for good.
  if (!posted) statistics_in_flight_ = false;
}

void Peer::publish_stats(const std::string& text, std::int64_t sampled_us) {
  statistics::Context context;
  context.is_host = settings_.is_host;
  context.video_mid = mid_of(video_transceiver_);
  context.audio_mid = mid_of(audio_transceiver_);
  context.sampled_us = sampled_us;
  if (settings_.is_host) {
    // Codec and epoch are read under one lock, so they belong to the same media state. A host
    // reports what it encodes, a player what it decodes.
    std::lock_guard lock(encoder_->mutex);
    context.codec = encoder_->media.codec;
    context.epoch = encoder_->media_epoch;
  } else {
    std::lock_guard lock(decoder_->mutex);
    context.codec = decoder_->media.codec;
    context.epoch = decoder_->media_epoch;
  }
  context.frame_counters = frame_counters_->snapshot();
  context.frames_dropped_by_encoder = encoder_->frames_dropped;
  auto summary = statistics::summarize(text, context);
  // Without a selected route nothing is sent, and "ready" stays due for a later report.
  if (!summary) return;

  // "ready" goes out once and needs the channel filed under the attempt id to be announced. It
  // carries the first route, so "route" follows only on a change: after "ready" with direct,
  // reports of direct, relay, relay send one "route" event.
  if (!ready_sent_) {
    const auto bootstrap = channels_.find(settings_.attempt_id);
    if (bootstrap != channels_.end() && bootstrap->second->announced && ice_connected_) {
      const auto local = dtls_fingerprint(connection_->local_description());
      const auto remote = dtls_fingerprint(connection_->remote_description());
      emit({{"event", "ready"},
            {"route", summary->route},
            {"local_dtls_sha256", local},
            {"remote_dtls_sha256", remote}});
      ready_sent_ = true;
      route_ = summary->route;
    }
  } else if (summary->route != route_) {
    route_ = summary->route;
    emit({{"event", "route"}, {"route", route_}});
  }

  // The fence's latest marks are added to the same event. It is emitted last, so "ready" or
  // "route" from this report arrives before its "stats".
  auto& event = summary->event;
  if (const auto input = fence_->input_frame()) {
    event["input_frame"] = {{"sequence", input->sequence},
                            {"observed_us", input->observed_us},
                            {"capture_us", input->capture_us},
                            {"rtp_timestamp", input->rtp_timestamp},
                            {"epoch", input->media_epoch}};
  }
  if (const auto sink = fence_->video_sink()) {
    event["video_sink"] = {
        {"rtp_timestamp", sink->rtp_timestamp}, {"epoch", sink->media_epoch}, {"submitted_us", sink->submitted_us}};
  }
  emit(event);
}

}  // namespace zyl::internet::webrtc
