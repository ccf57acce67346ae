#pragma once
// Lets an account's callbacks run only while its handle lives. The engine
// client can outlive the handle (a linked self-service or a broker still
// holds it), but the application's context may be gone once destroy returns.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zyl::internet {

class CallbackGate {
 public:
  // Counts this thread inside the gate for its lifetime, if it was open.
  class Pass {
   public:
    explicit Pass(CallbackGate& gate) : gate_(gate), admitted_(gate.enter()) {}
    ~Pass() {
      if (admitted_) gate_.leave();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    bool admitted() const { return admitted_; }

   private:
    CallbackGate& gate_;
    const bool admitted_;
  };

  // Refuses every later pass and waits for the passes other threads hold;
  // one this thread holds (a destroy from inside a callback) is not waited for.
  void close();

 private:
  bool enter();
  void leave();

  std::mutex mutex_;
  std::condition_variable left_;
  bool open_ = true;
  std::vector<std::thread::id> inside_;
};

}  // namespace zyl::internet
