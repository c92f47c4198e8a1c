// One state record behind its own mutex. A holder that leaves its lock by an
// exception marks the record poisoned: its data may be half updated, so the
// next attempt to lock it ends the process with the record's message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace vantle {

[[noreturn]] inline void die_with_message(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() {
      if (std::uncaught_exceptions() > exceptions_at_entry_) owner_.poisoned_ = true;
      owner_.mutex_.unlock();
    }
    T& operator*() { return owner_.value_; }
    T* operator->() { return &owner_.value_; }

   private:
    friend class Guarded;
    explicit Lock(Guarded& owner)
        : owner_(owner), exceptions_at_entry_(std::uncaught_exceptions()) {}
    Guarded& owner_;
    int exceptions_at_entry_;
  };

  explicit Guarded(std::string poison_message, T value = T{})
      : poison_message_(std::move(poison_message)), value_(std::move(value)) {}

  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  [[nodiscard]] Lock lock() {
    mutex_.lock();
    if (poisoned_) {
      mutex_.unlock();
      die_with_message(poison_message_);
    }
    return Lock(*this);
  }

  // Runs `f` with the record locked and returns what it returns.
  template <class F>
  decltype(auto) with(F&& f) {
    auto held = lock();
    return std::forward<F>(f)(*held);
  }

 private:
  std::string poison_message_;
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace vantle
