#pragma once
// A process-wide, synchronous notification centre: post() calls every
// observer of the name on the posting thread, outside the centre's lock, so
// an observer may add or remove observers (but an observer removed during a
// post may still receive that one post if it was already being delivered).
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zyl::platform {

using UserInfo = std::map<std::string, std::string>;

class NotificationCenter {
 public:
  using Callback = std::function<void(const std::string& name, const UserInfo& userInfo)>;

  // Removes its observer when destroyed or reset.
  class Token {
   public:
    Token() = default;
    ~Token();
    Token(Token&&) noexcept;
    Token& operator=(Token&&) noexcept;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    void reset();

   private:
    friend class NotificationCenter;
    struct Entry;
    explicit Token(std::shared_ptr<Entry> entry);
    std::shared_ptr<Entry> entry_;
  };

  static NotificationCenter& defaultCenter();

  [[nodiscard]] Token addObserver(const std::string& name, Callback callback);
  void post(const std::string& name, const UserInfo& userInfo = {});

 private:
  void remove(const Token::Entry& entry);

  std::mutex mutex_;
  std::map<std::string, std::vector<std::shared_ptr<Token::Entry>>> observers_;
};

}  // namespace zyl::platform
