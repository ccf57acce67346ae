#pragma once
// OpenSSL frees its shared state from an exit handler by default, while
// threads that outlive main (pool threads, detached teardown) may still be in
// a handshake or hold per-thread state: they would then read freed memory, and
// a thread ending after the handler loses its state; asio's own set-up
// unloads the configuration from a static destructor. Called before any other
// use of OpenSSL, this leaves that state alone until the process is gone.
namespace zyl::platform {

void keepCryptoStateUntilProcessEnd();

}  // namespace zyl::platform
