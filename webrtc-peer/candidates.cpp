// ICE candidates in both directions. Gathered ones wait until the local
// description they belong to has been announced and are then tied to its
// epoch; remote ones that arrive before their description wait for it. On
// a local connection only UDP host candidates on listed addresses pass.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "webrtc-peer/peer.hpp"
#include "webrtc-peer/sdp_text.hpp"
#include "webrtc-peer/stack_candidate.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

constexpr std::size_t kMaximumCandidates = 64;
constexpr int kLargestMline = 16;
constexpr std::size_t kLargestMid = 64;
constexpr std::size_t kLargestCandidate = 8'192;

}  // namespace

bool Peer::local_candidate(const cricket::Candidate& candidate, bool local) const {
  return stack_candidate_allowed(candidate, settings_.local, local ? local_addresses_ : peer_addresses_);
}

void Peer::OnIceCandidate(const ::webrtc::IceCandidateInterface* gathered) {
  if (gathered == nullptr || !local_candidate(gathered->candidate(), true)) return;
  std::string text;
  if (!gathered->ToString(&text) || text.empty()) return;
  const auto bytes = text.size();
  Json entry{{"candidate", std::move(text)},
             {"mid", gathered->sdp_mid()},
             {"mline", gathered->sdp_mline_index()},
             {"ufrag", gathered->candidate().username()}};
  post("local_candidate", [entry = std::move(entry)](Peer& peer) { peer.add_local_candidate(entry); }, bytes);
}

void Peer::add_local_candidate(Json entry) {
  if (pending_candidates_.size() >= kMaximumCandidates) refuse("RTC_CANDIDATE_LIMIT");
  pending_candidates_.push_back(std::move(entry));
  publish_candidates();
}

void Peer::publish_candidates() {
  if (local_pending_ || published_epoch_ == 0) return;
  const auto* local = connection_->local_description();
  if (local == nullptr) return;
  std::string sdp;
  local->ToString(&sdp);
  const auto ufrags = section_ufrags(sdp);
  auto pending = std::move(pending_candidates_);
  pending_candidates_.clear();
  for (auto& entry : pending) {
    // A candidate of an earlier ICE generation is dropped, not announced.
    const auto section = ufrags.find(entry.at("mid").get<std::string>());
    if (section == ufrags.end() || entry.at("ufrag").get<std::string>() != section->second) continue;
    entry.erase("ufrag");
    entry["event"] = "candidate";
    entry["negotiation_epoch"] = published_epoch_;
    emit(entry);
  }
}

void Peer::candidate(const std::string& mid, int mline, const std::string& text, int epoch) {
  if (epoch < remote_epoch_) return;  // of an earlier negotiation
  if (mline < 0 || mline > kLargestMline || epoch < 1 || mid.empty() || mid.size() > kLargestMid ||
      text.size() > kLargestCandidate || std::int64_t{epoch} > std::int64_t{remote_epoch_} + 1) {
    refuse("RTC_CANDIDATE");
  }
  if (epoch == remote_epoch_ && !remote_pending_ && connection_->remote_description() != nullptr) {
    const std::unique_ptr<::webrtc::IceCandidateInterface> parsed(
        ::webrtc::CreateIceCandidate(mid, mline, text, nullptr));
    if (!parsed || !local_candidate(parsed->candidate(), false) || !connection_->AddIceCandidate(parsed.get())) {
      refuse("RTC_CANDIDATE");
    }
    return;
  }
  if (queued_candidates_.size() >= kMaximumCandidates) refuse("RTC_CANDIDATE_LIMIT");
  queued_candidates_.push_back({{"mid", mid}, {"mline", mline}, {"candidate", text}, {"epoch", epoch}});
}

}  // namespace zyl::internet::webrtc
