#pragma once
// The connections a server has in hand, so that its end can close them:
// each registers how to close it for as long as it runs, and once the
// server is closing, one that registers is closed at once. Any thread;
// closers run outside the registry's lock.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace zyl::host {

class ConnectionRegistry {
 public:
  // One connection's registration, for as long as it lives.
  class Entry {
   public:
    Entry(ConnectionRegistry& registry, std::function<void()> close) : registry_(registry) {
      bool closing = false;
      {
        std::lock_guard lock(registry_.lock_);
        closing = registry_.closing_;
        if (!closing) {
          id_ = registry_.next_++;
          registry_.running_.emplace(*id_, close);
        }
      }
      if (closing) close();
    }
    ~Entry() {
      if (!id_) return;
      std::lock_guard lock(registry_.lock_);
      registry_.running_.erase(*id_);
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    ConnectionRegistry& registry_;
    std::optional<std::uint64_t> id_;
  };

  // Closes every connection registered, and every one that registers later.
  void closeAll() {
    std::map<std::uint64_t, std::function<void()>> running;
    {
      std::lock_guard lock(lock_);
      closing_ = true;
      running = running_;
    }
    for (const auto& [id, close] : running) close();
  }

 private:
  std::mutex lock_;
  bool closing_ = false;
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, std::function<void()>> running_;
};

}  // namespace zyl::host
