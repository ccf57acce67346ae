#pragma once
// Every test process runs in a network namespace of its own with only
// loopback, entered before its first thread starts (tests/support/
// process_setup.cpp), so that every thread of the process, the shared I/O
// and task pools included, sees the same network, no test meets a port of
// another test or of the machine, and two runs of the suite can share a
// machine. It needs root; elsewhere the process stays where it started. A
// process whose test command made its network (ZYL_TEST_NETWORK_MADE=1 from
// tests/support/private_network.sh or private_signaling_host.sh) stays in
// that one.
namespace zyl::test {

// True when the process entered its own network at start.
bool inPrivateNetwork();

}  // namespace zyl::test
