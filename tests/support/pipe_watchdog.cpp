#include "tests/support/pipe_watchdog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace trevik::test {

bool MakePipe(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool EndsWithoutWaitingOnPipe(const std::string& pipe, const std::function<void()>& work,
                              std::chrono::milliseconds limit) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool waited = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (ended.wait_for(lock, limit, [&] { return done; })) return;
    waited = true;
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) {
      if (std::chrono::steady_clock::now() > giveUp) {
        std::fprintf(stderr, "the code under test stays blocked on the pipe %s\n", pipe.c_str());
        std::_Exit(3);
      }
      // A reader blocked in open() gets its writer, and end of file when the
      // writer closes; one that holds a write end itself gets bytes to read.
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        static const char kBytes[4096] = {};
        (void)!::write(fd, kBytes, sizeof kBytes);
        ::close(fd);
      }
    }
  });
  work();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  ended.notify_all();
  watchdog.join();
  return !waited;
}

}  // namespace trevik::test
