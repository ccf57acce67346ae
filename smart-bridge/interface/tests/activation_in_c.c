/* The C interface used from C: two accounts created with callbacks that
 * answer from malloc, activated together, then seen registered and online. */
#define _POSIX_C_SOURCE 200809L

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "smart-bridge/interface/tests/installation_shim.h"
#include "smart-bridge/interface/zyl_mac_handles.h"
#include "smart-bridge/interface/zyl_mac_loaders.h"
#include "smart-bridge/protocol/zyl_mac.h"

_Static_assert(sizeof(zyl_mac_rtc_api) == 23 * sizeof(void*), "23 pointer-sized members");
_Static_assert(sizeof(zyl_mac_signaling_api) == 6 * sizeof(void*), "6 pointer-sized members");

int activation_in_c(void);

struct role_context {
  test_installation* installation;
  int32_t role;
};

static char* copied(const char* text) {
  if (text == NULL) return NULL;
  const size_t size = strlen(text) + 1;
  char* copy = malloc(size);
  if (copy != NULL) memcpy(copy, text, size);
  return copy;
}

static char* identity(void* context, const char* request) {
  const struct role_context* account = context;
  (void)request;
  return copied(test_installation_identity(account->installation, account->role));
}

static char* http(void* context, const char* request) {
  const struct role_context* account = context;
  return copied(test_installation_http(account->installation, request));
}

static char* sign(void* context, const char* request) {
  const struct role_context* account = context;
  return copied(test_installation_sign(account->installation, account->role, request));
}

static int holds(const char* reply, const char* part) { return reply != NULL && strstr(reply, part) != NULL; }

/* Asks for a run, then waits up to 10 s for the snapshot to show the
 * account registered and online. */
static int comes_online(zyl_mac_account* account) {
  const struct timespec pause = {0, 10 * 1000 * 1000};
  char* reply = zyl_mac_account_call(account, "{\"op\":\"refresh\"}");
  int online = holds(reply, "\"ok\":true");
  zyl_mac_string_free(reply);
  if (!online) return 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    reply = zyl_mac_account_call(account, "{\"op\":\"snapshot\"}");
    online = holds(reply, "\"activated\":true") && holds(reply, "\"status\":2");
    zyl_mac_string_free(reply);
    if (online) return 1;
    nanosleep(&pause, NULL);
  }
  return 0;
}

/* 0 when every step held, else the line of the first that did not. */
int activation_in_c(void) {
  int failed = 0;
  test_installation* installation = test_installation_create();
  struct role_context host_context = {installation, 0};
  struct role_context player_context = {installation, 1};
  zyl_mac_account* host = zyl_mac_account_create("host", test_installation_state_path(installation, 0),
                                                 &host_context, identity, http, sign);
  zyl_mac_account* player = zyl_mac_account_create("player", test_installation_state_path(installation, 1),
                                                   &player_context, identity, http, sign);
  if (host == NULL || player == NULL) {
    failed = __LINE__;
  } else {
    char* reply = zyl_mac_activate(host, player, "Workstation");
    if (!holds(reply, "\"ok\":true"))
      failed = __LINE__;
    else if (!comes_online(host))
      failed = __LINE__;
    else if (!comes_online(player))
      failed = __LINE__;
    zyl_mac_string_free(reply);
  }
  if (zyl_mac_rtc_load("relative/libzyl_webrtc.so") != NULL) failed = __LINE__;
  zyl_mac_account_destroy(player);
  zyl_mac_account_destroy(host);
  test_installation_destroy(installation);
  return failed;
}
