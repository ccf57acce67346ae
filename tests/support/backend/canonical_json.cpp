/*
 * Serialises a JSON value to one fixed text and hashes bytes to hexadecimal, so that equal
 * documents give equal digests. A recursive writer appends to a single output string, sorting the
 * member names of each object before it descends into their values. The hash is separate and takes
 * any bytes; a caller wanting a document's digest passes it the finished text.
 */
#include "tests/support/backend/canonical_json.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace zyl::test::backend {

namespace {

using platform::Json;

void write_string(const std::string& text, std::string& out) {
  out.push_back('"');
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test below
    // 0x20; the unsigned copy lets them through unescaped.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void write(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
    case Json::value_t::number_float: {
      char text[32];
      // Without a precision, to_chars writes the shortest text that reads back as the same double,
      // whatever the locale: 0.1 stays "0.1" and 2.0 becomes "2". It adds no terminating zero,
      // hence the append up to written.ptr.
      const auto written = std::to_chars(text, text + sizeof text, value.get<double>());
      out.append(text, written.ptr);
      return;
    }
    case Json::value_t::string: write_string(value.get_ref<const std::string&>(), out); return;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& element : value) {
        if (!first) out.push_back(',');
        first = false;
        write(element, out);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      std::vector<const std::string*> names;
      for (const auto& [name, member] : value.items()) names.push_back(&name);
      std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) {
        // Bytes compare as unsigned, so "z" (0x7A) comes before a name starting with 0xC3, and a
        // name comes before its own extensions: "id", then "id2".
        return std::lexicographical_compare(a->begin(), a->end(), b->begin(), b->end(), [](char x, char y) {
          return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
      });
      out.push_back('{');
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) out.push_back(',');
        write_string(*names[i], out);
        out.push_back(':');
        write(value.at(*names[i]), out);
      }
      out.push_back('}');
      return;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
      break;
  }
  // Reached by binary and discarded values, at any depth; the partly written text is lost with the
  // exception.
  throw std::invalid_argument("no JSON form");
}

}  // namespace

std::string canonical_json(const Json& value) {
  std::string out;
  write(value, out);
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half goes first and each byte gives two digits, so 0x0A becomes "0a" and the
    // 32-byte digest 64 characters.
    text.push_back(kDigits[digest[i] >> 4]);
    text.push_back(kDigits[digest[i] & 0x0F]);
  }
  return text;
}

}  // namespace zyl::test::backend
