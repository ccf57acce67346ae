#pragma once
// One fuzz target: a body that takes the input bytes and stops the process
// (ZYL_FUZZ_CHECK) when a parser breaks its own contract. The same body is
// either the libFuzzer entry point (ZYL_FUZZ_LIBFUZZER) or registered for
// the corpus replay test of the ordinary build.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zyl::fuzz {

using Input = std::span<const std::uint8_t>;
using Body = void (*)(Input);

struct Target {
  std::string_view name;
  Body body = nullptr;
};

// Registration happens during static initialisation; targets() is read after it.
bool registerTarget(std::string_view name, Body body);
const std::vector<Target>& targets();

// Prints what broke (and, in the replay test, which corpus file) and aborts.
[[noreturn]] void contractFailure(const char* file, int line, const char* condition);

}  // namespace zyl::fuzz

#define ZYL_FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::zyl::fuzz::contractFailure(__FILE__, __LINE__, #condition))

#ifdef ZYL_FUZZ_LIBFUZZER
#define ZYL_FUZZ_TARGET(name)                                                             \
  static void zylFuzzBody(::zyl::fuzz::Input input);                                      \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {     \
    zylFuzzBody(::zyl::fuzz::Input(data, size));                                          \
    return 0;                                                                             \
  }                                                                                       \
  static void zylFuzzBody(::zyl::fuzz::Input input)
#else
#define ZYL_FUZZ_TARGET(name)                                                             \
  static void zylFuzzBody(::zyl::fuzz::Input input);                                      \
  [[maybe_unused]] static const bool zylFuzzRegistered =                                  \
      ::zyl::fuzz::registerTarget(#name, &zylFuzzBody);                                   \
  static void zylFuzzBody(::zyl::fuzz::Input input)
#endif
