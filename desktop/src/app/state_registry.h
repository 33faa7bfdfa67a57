#pragma once
// The shell's registry of shared states: at most one value per type, filled
// during setup and never replaced or removed while the process lives.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace orvik {

class StateRegistry {
 public:
  // Registers `value`; a second registration of the same type is ignored.
  template <class T>
  void put(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    entries_.try_emplace(std::type_index(typeid(T)), std::move(value));
  }

  // The registered value. A lookup of a type never registered is a defect.
  template <class T>
  T& get() {
    return *static_cast<T*>(find(typeid(T)).get());
  }

  // The registered value itself, for holders that keep their own reference.
  template <class T>
  std::shared_ptr<T> get_shared() {
    return std::static_pointer_cast<T>(find(typeid(T)));
  }

  template <class T>
  bool has() {
    std::lock_guard lock(mutex_);
    return entries_.count(std::type_index(typeid(T))) != 0;
  }

 private:
  std::shared_ptr<void> find(const std::type_info& type) {
    std::shared_ptr<void>* found = nullptr;
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(std::type_index(type));
      if (it != entries_.end()) found = &it->second;
    }
    if (found == nullptr) {
      std::fprintf(stderr, "state not registered: %s\n", type.name());
      std::abort();
    }
    return *found;  // entries are never removed, so the slot stays valid
  }

  std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> entries_;
};

}  // namespace orvik
