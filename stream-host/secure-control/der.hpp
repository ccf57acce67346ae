#pragma once
// The DER writer of the host's certificate: definite lengths, tagged items
// and the few universal types the certificate uses. Writes only; stateless,
// callable from any thread.
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/keychain.hpp"

namespace zyl::host::DER {

using platform::Bytes;
using platform::ByteView;

// Below 128 one byte; else 0x80 + k and the count in k big-endian bytes,
// k as small as possible.
Bytes length(std::size_t count);
// Tag, length of the content, content.
Bytes item(std::uint8_t tag, ByteView content);
// The items concatenated, tagged 0x30.
Bytes sequence(std::initializer_list<ByteView> items);
// UTF8String (0x0C) over the text's bytes.
Bytes utf8(std::string_view text);
// INTEGER from unsigned big-endian bytes: leading zeros dropped, one zero
// kept for nothing left or put back before a set top bit.
Bytes integer(ByteView magnitude);
// UTCTime "YYMMDDHHMMSSZ" before 2050, GeneralizedTime "YYYYMMDDHHMMSSZ"
// from 2050 on; UTC, whole seconds, whatever the process's locale.
Bytes utc(std::chrono::system_clock::time_point time);

}  // namespace zyl::host::DER
