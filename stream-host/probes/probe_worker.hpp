#pragma once
// The codec probe worker: the process the host's inspection asks its probes
// of (probe_worker_runner.hpp), so that what the probes' sessions allocate,
// and what the codec libraries never give back, goes when it ends. Started
// as "zyl-stream --codec-probe-worker" by the inspection's thread, whose
// background priority it keeps.
#include "stream-host/codecs/codec_probe_runner.hpp"

namespace zyl::host {

// Answers each request line read from `input` with the probe's answer line
// on `output` (probe_worker_protocol.hpp), one at a time, until the input
// ends (status 0). A request it cannot read, or a line longer than any
// request, ends it with status 1.
int runCodecProbeWorker(int input, int output, CodecProbeRunner& runner);

// The executable's worker: the real probes on standard input and output,
// with the heap set to give back what they free (probe_memory.hpp). The
// answers go out on a descriptor of their own and standard output is moved
// onto standard error, so that a codec library that prints cannot break a
// line. It ends the process itself (the status above), at once when its
// input closes, even in the middle of a probe.
int runCodecProbeWorker();

}  // namespace zyl::host
