// The application's state store: at most one value per type, kept until the store is destroyed
// (at the end of the application's run, which stops anything the values own). Thread-safe; the
// store's lock is held only while a value is stored or looked up.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace tidora::shell::platform {

class StateStore {
 public:
  // Stores VALUE under its type unless one is already stored; then VALUE is dropped at once and
  // false comes back. Dropping happens outside the lock.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    {
      std::lock_guard lock(mutex_);
      auto [at, inserted] = values_.try_emplace(std::type_index(typeid(T)), value);
      if (inserted) return true;
    }
    value.reset();
    return false;
  }

  // The value stored under type T, or null.
  template <typename T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    const auto at = values_.find(std::type_index(typeid(T)));
    return at == values_.end() ? nullptr : std::static_pointer_cast<T>(at->second);
  }

  // Drops every value (destroying what nobody else holds), outside the lock.
  void clear() {
    std::map<std::type_index, std::shared_ptr<void>> dropped;
    {
      std::lock_guard lock(mutex_);
      dropped.swap(values_);
    }
  }

  ~StateStore() { clear(); }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace tidora::shell::platform
