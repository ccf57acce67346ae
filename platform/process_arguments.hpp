#pragma once
// The process's command-line arguments, the program's name first. Until
// main() hands them over with setProcessArguments, they are read once from
// /proc/self/cmdline. Safe to call from any thread.
#include <string>
#include <string_view>
#include <vector>

namespace zyl::platform {

std::vector<std::string> processArguments();
// True when one argument equals `argument` exactly.
bool processArgumentsContain(std::string_view argument);

// Takes at most `count` entries of `arguments`, stopping at the first null
// pointer, so a short or miscounted list is never read past its end.
void setProcessArguments(int count, const char* const* arguments);

}  // namespace zyl::platform
