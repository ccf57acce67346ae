#pragma once
// The probes open and close sessions one after another, the largest of them
// (a 3840×2160 HEVC encoder and its threads) holding hundreds of megabytes
// for a second. Left to its sliding thresholds, glibc raises its trim
// threshold with every large block freed and then keeps each thread's arena
// at its high-water mark: a host that has finished its inspection would go
// on holding a gigabyte it no longer uses.
namespace zyl::host::probe_memory {

// From now on this process's heap works with fixed thresholds: blocks of
// 128 KiB and more are mapped on their own and go back when freed, and an
// arena gives back a free top beyond 1 MiB. Safe to call more than once.
void keepHeapReturnable();

// Hands back the free pages inside every arena, after a probe has closed
// its sessions.
void returnFreedPages();

}  // namespace zyl::host::probe_memory
