#ifndef ZYL_MAC_HANDLES_H
#define ZYL_MAC_HANDLES_H
/* The engine's long-lived objects behind opaque handles, each with its
 * create, call and destroy functions. Calls answer the reply envelope of
 * zyl_mac.h: a newly allocated JSON text the caller releases with
 * zyl_mac_string_free. Requests are NUL-terminated UTF-8 JSON objects
 * {"op": ..., ...}, read only during the call. Every function may be called
 * from any thread and lets no failure out in any other form. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The device account of one role on the internet backend. */
typedef struct zyl_mac_account zyl_mac_account;

/* One application callback: takes the context and a compact JSON request
 * (valid only during the call) and answers a JSON text from malloc, which
 * the engine frees, or NULL (a failure). Called on the account's worker. */
typedef char* (*zyl_mac_callback)(void* context, const char* request_json);

/* role "host" or "player"; identity_path the absolute path of the account's
 * device state file. The context and the three callbacks are kept for the
 * account's life. NULL for anything else or when the account cannot be
 * built. */
zyl_mac_account* zyl_mac_account_create(const char* role, const char* identity_path, void* context,
                                        zyl_mac_callback identity, zyl_mac_callback http,
                                        zyl_mac_callback sign);

/* "op": "registration_identity", "registration_sign" {"request"},
 * "registration_public" {"path", "body"}, "registration_store" {"device"},
 * "invoke" {"method", "path", "body"} (linked accounts only), "snapshot" and
 * "refresh" (optional booleans "availability", "browsing", "activity").
 * Blocks until the account's worker has answered. */
char* zyl_mac_account_call(zyl_mac_account* account, const char* request);

/* Releases the account; NULL is allowed. May be called from inside one of
 * the account's own callbacks. */
void zyl_mac_account_destroy(zyl_mac_account* account);

/* Links the host and the player account of this process to one shared
 * self-service worker. One-way: 1 when both share one (again), 0 otherwise. */
int32_t zyl_mac_link_accounts(zyl_mac_account* host, zyl_mac_account* player);

/* Links the two accounts and registers both device identities with the
 * backend under `label`; blocks until the registration has finished. */
char* zyl_mac_activate(zyl_mac_account* host, zyl_mac_account* player, const char* label);

/* The access-request broker of one account, and one of its attempts. */
typedef struct zyl_mac_broker zyl_mac_broker;
typedef struct zyl_mac_attempt zyl_mac_attempt;

/* A broker for the account's role keeping only the codec bits 0x10A
 * (H.264 0x002, HEVC 0x008, AV1 0x100) of codec_mask. NULL for a NULL
 * account or when the broker cannot be built. The account must outlive
 * every broker made for it. */
zyl_mac_broker* zyl_mac_broker_create(zyl_mac_account* account, uint32_t codec_mask);

/* "op": "events", "supported", "intent_validate" and "intent_remember"
 * {"intent", "peer", "expected"?}, "intent_erase" {"id"}, "intent_authorize"
 * {"access", "id", "source", "inputs"}, "connect" {"peer", "extras",
 * "intent"?, "expected_pair"?} (blocks until the access request has its
 * attempt; value its access request id), "close_all", "policy_updated"
 * {"pair"}, and "commit" {"access", "binding"}, "end" {"access"}, "decline"
 * {"access"}, "check_pair" {"access", "request"} on the attempt of "access",
 * answered as soon as their work is queued. */
char* zyl_mac_broker_call(zyl_mac_broker* broker, const char* request);

/* Stops the broker's worker and closes its attempts; attempt handles stay
 * valid. NULL is allowed. */
void zyl_mac_broker_destroy(zyl_mac_broker* broker);

/* A new handle on the broker's attempt for access_id, or NULL when there is
 * none (or either argument is NULL). */
zyl_mac_attempt* zyl_mac_broker_attempt(zyl_mac_broker* broker, const char* access_id);

/* One attempt command: "fence", "close", "snapshot", "ready", "attest",
 * "activate", "established", "paired_verify" or "paired_claim". */
char* zyl_mac_attempt_call(zyl_mac_attempt* attempt, const char* request);

/* 1 while the attempt may carry media and input, else 0 (also for NULL). */
int32_t zyl_mac_attempt_permitted(zyl_mac_attempt* attempt);

/* Releases the handle; the attempt lives on while its broker holds it.
 * NULL is allowed. */
void zyl_mac_attempt_destroy(zyl_mac_attempt* attempt);

/* One local (same network) WebRTC negotiation: the mailbox that carries
 * offers, answers, candidates and the binding over the native control
 * connection. */
typedef struct zyl_mac_exchange zyl_mac_exchange;

/* Whether the negotiation may still act: non-zero for yes. Called with the
 * context given at creation on whatever thread drives the negotiation, never
 * while the negotiation's own lock is held, so it may call back into the
 * handle. */
typedef int32_t (*zyl_mac_permission)(void* context);

/* config: the local WebRTC configuration, a JSON object with "role" "host"
 * or "player"; budget_ms: 1..120000, how long negotiating may take. The
 * context and callback are kept for the handle's life. NULL for anything
 * else or when the negotiation refuses the configuration. */
zyl_mac_exchange* zyl_mac_exchange_create(const char* config, int32_t budget_ms, void* context,
                                          zyl_mac_permission permitted);

/* "op": "request" (the request frame), "pending" (whether local events wait
 * for acknowledgement), "push" {"event"} (true), "accept" {"frame"} (true;
 * player only), "exchange" {"peer_key", "frame"} (the answer frame), "take"
 * (the oldest received event or null), "established" ({}), "close" ({}).
 * Every refusal of the negotiation is {"ok":false,"code":"invalid_contract"};
 * a NULL handle or an unknown op is the plain failure. */
char* zyl_mac_exchange_call(zyl_mac_exchange* exchange, const char* request);

/* Frees the negotiation; NULL is allowed. Must not run while a call on the
 * same handle runs: the handle's single owner destroys it. */
void zyl_mac_exchange_destroy(zyl_mac_exchange* exchange);

#ifdef __cplusplus
}
#endif
#endif
