#pragma once
// The host's encoder evidence for a player's capability request: which
// encoder the requested profile gets (hardware or software) and, once the
// device inspection backs every selected cell, the smart engine's checked
// evidence document. Runs on the caller's thread; reads the inspection and
// calls the engine synchronously.
//
// Failures: DesktopWire::Failure invalid ("invalid_request") for a request
// of another host or without "hostId" (before the engine is asked), for an
// evidence profile out of range and for an engine value that is not an
// object; the engine's own ZYLSmartError passes through unchanged. An
// inspection that is running or incomplete is no failure: the document comes
// back unchecked with "probeComplete" false.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "stream-host/codecs/codec_inspection.hpp"
#include "stream-host/codecs/runtime_codec_profile.hpp"
#include "stream-host/profile/stream_enumerations.hpp"

namespace zyl::host {

struct ZYLSmartCodecEvidence {
  ZYLSmartCodecEvidence() = delete;

  // The engine's protocol services: a request in, the reply's value out.
  using Protocol = std::function<platform::Json(const platform::Json& request)>;

  // What the report reads: the codec inspection and the engine.
  struct Sources {
    const CodecInspection& capabilities;
    Protocol protocol;
  };

  // The PCI vendor number and encoder word the engine's evidence policy
  // matches hardware rows against; wire words, not the real backend.
  static constexpr std::int64_t kVendor = 4203;

  // `allowed` holds the codec bits (2 H.264, 8 HEVC) the media profile list
  // may offer; `trial` and `allowed` go to that list unchanged.
  static platform::Json report(const platform::Json& request, const std::string& host, const std::string& desktop,
                               bool rtp, StreamEncoderMode mode, const std::optional<RuntimeCodecProfile>& trial,
                               std::uint16_t allowed);
  // The same over the given inspection and engine.
  static platform::Json report(const platform::Json& request, const std::string& host, const std::string& desktop,
                               bool rtp, StreamEncoderMode mode, const std::optional<RuntimeCodecProfile>& trial,
                               std::uint16_t allowed, const Sources& sources);
};

}  // namespace zyl::host
