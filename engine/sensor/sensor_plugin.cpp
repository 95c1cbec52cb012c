/*
 * Loads a shared library with dlopen and looks up the two test functions under
 * kSensorFirstTestSymbol and kSensorSecondTestSymbol. PluginSensorChecker wraps them and owns the
 * library handle. UseSensorCheckerPlugin installs such a checker through SetSensorChecker, or
 * returns to the built-in judge for an empty path.
 */
#include "engine/sensor/sensor_plugin.h"

#include <dlfcn.h>

namespace trevik {

namespace {

using FrameTest = int (*)(const unsigned char*);

class PluginSensorChecker : public SensorChecker {
 public:
  PluginSensorChecker(void* handle, FrameTest first, FrameTest second)
      : handle_(handle), first_(first), second_(second) {}
  // The function pointers are valid only while the library is open, so the handle closes when the
  // last shared_ptr holder drops.
  ~PluginSensorChecker() override { dlclose(handle_); }
  // Copying is deleted so that one handle is closed exactly once.
  PluginSensorChecker(const PluginSensorChecker&) = delete;
  PluginSensorChecker& operator=(const PluginSensorChecker&) = delete;

  // Any nonzero return from the library accepts the frame.
  bool AcceptsFirstFrame(const uint8_t* frame) const override { return first_(frame) != 0; }
  bool AcceptsSecondFrame(const uint8_t* frame) const override { return second_(frame) != 0; }

 private:
  void* handle_;
  FrameTest first_;
  FrameTest second_;
};

}  // namespace

std::shared_ptr<const SensorChecker> LoadSensorCheckerPlugin(const std::string& path, std::string* error) {
  // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here rather
  // than during a test. RTLD_LOCAL keeps the library's symbols out of later lookups.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    *error = "Cannot load the sensor check library " + path + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  auto first = reinterpret_cast<FrameTest>(dlsym(handle, kSensorFirstTestSymbol));
  auto second = reinterpret_cast<FrameTest>(dlsym(handle, kSensorSecondTestSymbol));
  if (!first || !second) {
    *error = "The sensor check library " + path + " lacks " + (first ? kSensorSecondTestSymbol : kSensorFirstTestSymbol);
    // No checker takes ownership here, so the handle is closed at once.
    dlclose(handle);
    return nullptr;
  }
  return std::make_shared<PluginSensorChecker>(handle, first, second);
}

bool UseSensorCheckerPlugin(const std::string& path, std::string* error) {
  if (path.empty()) {
    SetSensorChecker(nullptr);
    return true;
  }
  auto checker = LoadSensorCheckerPlugin(path, error);
  // On failure the installed checker is left unchanged and `error` holds the reason.
  if (!checker) return false;
  SetSensorChecker(std::move(checker));
  return true;
}

}  // namespace trevik
