#pragma once
// Starts a program directly with posix_spawn: an absolute path, no shell and
// no search of PATH. The child gets the standard descriptors named here and
// no other descriptor of this process (a lock file or socket it kept would
// outlive us), with no signal blocked and every signal at its default action
// (an ignored SIGPIPE of ours must not reach it).
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/unique_fd.hpp"

namespace zyl::platform {

struct SpawnDescriptors {
  static constexpr int kDevNull = -1;
  static constexpr int kInherited = -2;
  // What the child's 0, 1 and 2 are: a descriptor of ours, /dev/null, or ours unchanged.
  int input = kDevNull;
  int output = kDevNull;
  int error = kDevNull;
};

// `argv` holds every word, word 0 included. Answers 0 with `pid` set, or
// the error number; throws nothing but std::bad_alloc.
int spawnProgram(pid_t& pid, const std::string& program, const std::vector<std::string>& argv,
                 const SpawnDescriptors& descriptors);

struct SpawnedChild {
  pid_t pid = -1;
  UniqueFd pidfd;  // opened on our own unreaped child: its pid cannot have been reused
};

// The same with a pidfd for the child; throws std::system_error when either
// fails (a child whose pidfd cannot be opened is killed and reaped first).
SpawnedChild spawnWatched(const std::string& program, const std::vector<std::string>& argv,
                          const SpawnDescriptors& descriptors);

}  // namespace zyl::platform
