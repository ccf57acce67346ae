#pragma once
// Marks the current thread as inside a callback of the WebRTC library for
// the guard's lifetime, so that nothing run from there waits for the
// library's threads to stop.
namespace zyl::smart::impl {

class LibraryThread {
 public:
  LibraryThread() { ++depth(); }
  ~LibraryThread() { --depth(); }
  LibraryThread(const LibraryThread&) = delete;
  LibraryThread& operator=(const LibraryThread&) = delete;

  static bool current() { return depth() > 0; }

 private:
  static int& depth() {
    thread_local int inside = 0;
    return inside;
  }
};

}  // namespace zyl::smart::impl
