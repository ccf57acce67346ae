/*
 * Turns the calling thread's OpenSSL error queue into one typed error, reading the oldest entry
 * before clearing what follows it.
 */
#include "stream-core/security/openssl_error.hpp"

#include <openssl/err.h>

namespace zyl::core {

bool OpenSSLError::takeQueued(OpenSSLError& error) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return false;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  error = OpenSSLError(code, text);
  return true;
}

}  // namespace zyl::core
