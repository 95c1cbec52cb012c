#pragma once
// Values made once per key and shared by every thread that asks for them:
// the first to ask for a key makes its value on its own thread, the others
// that ask meanwhile wait for it and then read the same value.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace trevik {

template <typename Value>
class OncePerKey {
 public:
  // The value of `key`, made by `make` the first time it is asked for.
  // The reference stays valid as long as this object.
  const Value& Get(const std::string& key, const std::function<Value()>& make) {
    Entry* entry = nullptr;
    {
      std::lock_guard lock(mutex_);
      std::unique_ptr<Entry>& slot = entries_[key];
      if (!slot) slot = std::make_unique<Entry>();
      entry = slot.get();
    }
    std::call_once(entry->once, [&] { entry->value = make(); });
    return entry->value;
  }

 private:
  struct Entry {
    std::once_flag once;
    Value value{};
  };
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Entry>> entries_;  // guarded by mutex_
};

}  // namespace trevik
