#include "smart-client/streams/impl/stream_bio.hpp"

#include <algorithm>
#include <memory>

namespace zyl::smart::impl {
namespace {

ZYLSmartByteStream& streamOf(BIO* bio) { return *static_cast<ZYLSmartByteStream*>(BIO_get_data(bio)); }

int readFromStream(BIO* bio, char* into, std::size_t length, std::size_t* delivered) {
  BIO_clear_retry_flags(bio);
  *delivered = 0;
  const std::int64_t result =
      streamOf(bio).read(std::span(reinterpret_cast<std::uint8_t*>(into), length));
  if (result < 0) return 0;  // closed: the TLS step fails rather than waits
  if (result == 0) {
    BIO_set_retry_read(bio);
    return 0;
  }
  *delivered = static_cast<std::size_t>(result);
  return 1;
}

int writeToStream(BIO* bio, const char* bytes, std::size_t length, std::size_t* taken) {
  BIO_clear_retry_flags(bio);
  *taken = 0;
  // OpenSSL sends the rest of a short write again, so a record longer than
  // one data-channel message simply goes in two.
  const std::size_t chunk = std::min(length, static_cast<std::size_t>(ZYLSmartByteStream::kLargestChunk));
  const std::int64_t result =
      streamOf(bio).write(platform::ByteView(reinterpret_cast<const std::uint8_t*>(bytes), chunk));
  if (result < 0 || result > static_cast<std::int64_t>(chunk)) return 0;
  if (result == 0) {
    BIO_set_retry_write(bio);
    return 0;
  }
  *taken = static_cast<std::size_t>(result);
  return 1;
}

long control(BIO*, int command, long, void*) {
  // Nothing is buffered here, so a flush has nothing to do; every other
  // request is unsupported.
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

struct MethodFree {
  void operator()(BIO_METHOD* method) const { BIO_meth_free(method); }
};

const BIO_METHOD* streamMethod() {
  static const std::unique_ptr<BIO_METHOD, MethodFree> method = [] {
    std::unique_ptr<BIO_METHOD, MethodFree> made(
        BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zyl smart byte stream"));
    if (made && (BIO_meth_set_read_ex(made.get(), readFromStream) != 1 ||
                 BIO_meth_set_write_ex(made.get(), writeToStream) != 1 ||
                 BIO_meth_set_ctrl(made.get(), control) != 1 || BIO_meth_set_create(made.get(), create) != 1))
      made.reset();
    return made;
  }();
  return method.get();
}

}  // namespace

BIO* streamBio(ZYLSmartByteStream& stream) {
  const BIO_METHOD* method = streamMethod();
  if (!method) return nullptr;
  BIO* bio = BIO_new(method);
  if (bio) BIO_set_data(bio, &stream);
  return bio;
}

}  // namespace zyl::smart::impl
