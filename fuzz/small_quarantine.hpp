#pragma once
// For targets that allocate and free many buffers per input (big-number
// arithmetic, audio buffers, JSON documents, paths). With ASan's default
// 256 MiB quarantine every allocation lands on fresh pages, so page faults
// and zeroing cost more than the work itself, the more so on a busy machine. A 1 MiB quarantine
// reuses memory sooner and still catches a use of a block freed within the
// last megabyte of frees. Include it in one translation unit of a target.
#ifdef ZYL_FUZZ_LIBFUZZER
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=1"; }
#endif
