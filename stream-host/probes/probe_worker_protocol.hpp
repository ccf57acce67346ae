#pragma once
// What the host's codec probe worker is asked and answers: one JSON line each
// way per probe. A request names the probe ("encode", "decode", "h264444")
// and everything it is asked: codec (number), profile (its nine keys), gpu
// ({"id", "name"} or null), encoder mode and tuning (numbers, tuning null
// when none), colour range. An answer is {"cell": the cell's stored form} or
// {"h264444": true or false}.
#include <optional>
#include <string>
#include <string_view>

#include "stream-host/codecs/codec_probe_runner.hpp"

namespace zyl::host::probe_worker {

std::string encoderRequest(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                           const std::optional<CodecProbeGPU>& gpu, StreamEncoderMode mode,
                           std::optional<StreamEncoderTuning> tuning);
std::string decoderRequest(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile,
                           const std::optional<CodecProbeGPU>& gpu);
std::string h264444Request(StreamEncoderMode mode, StreamColorRange range);

// The worker's side: runs the probe that `request` names on `runner` and
// returns the answer line. Throws platform::JsonError for a request it
// cannot read.
std::string answer(std::string_view request, CodecProbeRunner& runner);

// The asking side: the cell of an answer line, or nothing when the line is
// no cell answer.
std::optional<RuntimeCodecCapability> cellAnswer(std::string_view line);
std::optional<bool> h264444Answer(std::string_view line);

}  // namespace zyl::host::probe_worker
