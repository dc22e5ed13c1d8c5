#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "host/fatal.hpp"

namespace quillmap::host {

// Values registered once per type for the life of the process and looked up
// by type from any thread. Registering a type twice, or looking up a type
// that was never registered, is a fatal error.
class StateRegistry {
 public:
  template <class T>
  T& manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = states_.emplace(std::type_index(typeid(T)), std::move(value));
    if (!inserted) fatal("state already managed for type " + type_name(typeid(T)));
    return *static_cast<T*>(it->second.get());
  }

  template <class T>
  T& get() const {
    if (T* found = try_get<T>()) return *found;
    fatal("state not managed for type " + type_name(typeid(T)));
  }

  // The registered value itself, for holders that may outlive a lookup.
  template <class T>
  std::shared_ptr<T> get_shared() const {
    get<T>();
    std::lock_guard lock(mutex_);
    return std::static_pointer_cast<T>(states_.at(std::type_index(typeid(T))));
  }

  template <class T>
  T* try_get() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace quillmap::host
