#ifndef INSTALLATION_SHIM_H
#define INSTALLATION_SHIM_H
/* An unregistered installation for tests of the C interface, reachable
 * from C: the backend stand-in, one P-256 device key and state file per
 * role (0 host, 1 player). Answers are texts owned by the shim, valid until
 * the next answer on the same thread; callbacks copy them with malloc. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct test_installation test_installation;

test_installation* test_installation_create(void);
void test_installation_destroy(test_installation* installation);

/* The absolute path of the role's device state file. */
const char* test_installation_state_path(const test_installation* installation, int32_t role);

/* The replies the application's http, identity and sign callbacks give for
 * a request; NULL when the request is not what the engine sends. */
const char* test_installation_http(test_installation* installation, const char* request);
const char* test_installation_identity(const test_installation* installation, int32_t role);
const char* test_installation_sign(const test_installation* installation, int32_t role, const char* request);

#ifdef __cplusplus
}

namespace zyl::test::backend {
class BackendStandIn;
}
// The stand-in behind the installation, for C++ tests that script faults.
zyl::test::backend::BackendStandIn& backend_of(test_installation* installation);
#endif
#endif
