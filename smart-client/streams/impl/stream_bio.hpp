#pragma once
// An OpenSSL BIO that carries TLS records over a ZYLSmartByteStream: reads
// take what the stream has (nothing buffered asks OpenSSL to retry), writes
// hand over at most one chunk (a full session asks it to retry), and a
// closed stream fails either at once.
#include <openssl/bio.h>

#include "smart-client/streams/smart_byte_stream.hpp"

namespace zyl::smart::impl {

// A new BIO over `stream`, which must outlive it; null when OpenSSL fails.
BIO* streamBio(ZYLSmartByteStream& stream);

}  // namespace zyl::smart::impl
