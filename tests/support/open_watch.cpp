/*
 * Makes a character device node, and watches a path for opens through a nonblocking inotify
 * descriptor whose queued events Opened drains.
 */
#include "tests/support/open_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace trevik::test {

bool MakeDeviceNode(const std::string& path) {
  return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
}

OpenWatch::OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
}

OpenWatch::~OpenWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool OpenWatch::Opened() {
  alignas(inotify_event) char events[4096];
  bool opened = false;
  // The descriptor is nonblocking, so the loop stops once the queue is empty. Every queued event
  // is consumed, so a later call reports only newer opens.
  for (ssize_t n; (n = ::read(fd_, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      opened = opened || (event->mask & IN_OPEN);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return opened;
}

}  // namespace trevik::test
