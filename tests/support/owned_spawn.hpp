#pragma once
// Starting processes that belong to the test process: each dies with it
// (a parent-death signal, SIGKILL) even when the test is killed, holds no
// descriptor of the test beyond the three it is given, and never holds the
// test's own standard output or error. A child or grandchild left behind
// with those would keep CTest waiting on its pipe.
//
// The parent-death signal follows the thread that forked, so every spawn
// runs on one supervising thread that lives as long as the process (in the
// network namespace of the thread that asked); the same thread copies what
// the children write to their standard error onto the test's, so their
// messages still reach the test's log.
#include <sys/types.h>

#include <string>
#include <vector>

namespace zyl::test {

struct OwnedDescriptors {
  static constexpr int kDevNull = -1;
  // Standard error only: a pipe whose lines the supervising thread copies
  // onto the test's standard error.
  static constexpr int kRelayed = -2;
  int input = kDevNull;
  int output = kDevNull;
  int error = kRelayed;
};

// Starts `program` (a path) with `argv` (word 0 included) and `environment`
// ("NAME=value" entries). Throws std::runtime_error naming the program when
// it cannot be started (a missing file included).
pid_t spawnOwned(const std::string& program, const std::vector<std::string>& argv,
                 const std::vector<std::string>& environment, const OwnedDescriptors& descriptors);

// Lets go of the standard-error relay of a child spawnOwned started (after
// copying what is left of it): call once its owner is done with the child.
void releaseOwned(pid_t pid);

// Made before any test runs (process_setup.cpp), so that the descriptor
// the supervising thread keeps is open before a test counts its own.
void prepareOwnedSpawns();

// fork() for a child that runs test code until it is ended: it dies with
// the calling thread (call it from the test's own thread) and writes
// nothing to the test's output. Returns as fork() does.
pid_t forkOwned();

}  // namespace zyl::test
