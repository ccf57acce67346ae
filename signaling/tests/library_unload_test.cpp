#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <stdlib.h>

#include <fstream>

#include "tests/support/temp_folder.hpp"

namespace zyl::internet::signaling::test {
namespace {

// The security level a new TLS context gets from the process's OpenSSL
// configuration.
int contextSecurityLevel() {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) return -1;
  const int level = SSL_CTX_get_security_level(context);
  SSL_CTX_free(context);
  return level;
}

// Other threads of an application go on making TLS contexts after a
// session's library is unloaded: the configuration they are made from
// must still be there.
TEST(SignalingLibraryUnload, LeavesTheProcessTlsConfigurationLoaded) {
  const zyl::test::TempFolder folder;
  const auto configuration = folder.path() / "openssl.cnf";
  std::ofstream(configuration) << "openssl_conf = init\n"
                                  "[init]\nssl_conf = ssl\n"
                                  "[ssl]\nsystem_default = defaults\n"
                                  "[defaults]\nCipherString = DEFAULT:@SECLEVEL=3\n";
  // Read at the process's first TLS context, which this is.
  ASSERT_EQ(::setenv("OPENSSL_CONF", configuration.c_str(), 1), 0);
  ASSERT_EQ(contextSecurityLevel(), 3) << "the test's configuration is the process's";

  void* library = ::dlopen(ZYL_SIGNALING_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  ASSERT_EQ(::dlclose(library), 0);

  EXPECT_EQ(contextSecurityLevel(), 3);
}

}  // namespace
}  // namespace zyl::internet::signaling::test
