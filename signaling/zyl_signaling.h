/* libzyl-signaling: one side of an internet session meets its peer in the
 * signaling room of its granted route and relays offers, answers,
 * candidates and cancels through it.
 *
 * Nothing throws; every refusal is a null handle or -1, and a session that
 * fails while running says so once, as its last event,
 * {"event":"closed","reason":...}. Events run only on the session's worker
 * thread: never call zyl_signaling_destroy from another thread while
 * holding what `event` waits for. */
#ifndef ZYL_SIGNALING_H
#define ZYL_SIGNALING_H

#include <stddef.h>
#include <stdint.h>

#define ZYL_SIGNALING_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zyl_signaling_callbacks {
  /* One event object as compact UTF-8 JSON of `length` bytes (at most
   * 65,536), valid during the call only. Required. */
  void (*event)(void* context, const char* json, size_t length);
} zyl_signaling_callbacks;

/* 2. */
ZYL_SIGNALING_EXPORT uint32_t zyl_signaling_abi(void);

/* 12: the transport contract revision every signal carries. */
ZYL_SIGNALING_EXPORT uint32_t zyl_signaling_contract_revision(void);

/* A running session for the creation document (1 to 32,768 bytes of JSON),
 * or null, with nothing started, when the document or its grant is refused.
 * `context` is handed to every `event`. */
ZYL_SIGNALING_EXPORT void* zyl_signaling_create(const char* json, uint32_t length, zyl_signaling_callbacks callbacks,
                                                void* context);

/* 1 when the signal document (1 to 65,536 bytes) was checked and queued;
 * -1 when it was refused or the session is stopped or busy. */
ZYL_SIGNALING_EXPORT int32_t zyl_signaling_send(void* handle, const char* json, uint32_t length);

/* Stops the session without a "closed" event and returns at once. */
ZYL_SIGNALING_EXPORT void zyl_signaling_cancel(void* handle);

/* Stops the session, waits for its threads and frees it. From inside
 * `event` it returns at once and the worker frees the session when its
 * current event is done. */
ZYL_SIGNALING_EXPORT void zyl_signaling_destroy(void* handle);

#ifdef __cplusplus
}
#endif

#endif
