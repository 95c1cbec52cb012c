/*
 * Turns SIGTERM, SIGINT and SIGHUP into bytes on a self-pipe: InstallQuitSignalPipe makes the
 * non-blocking pipe and installs the handler once, the handler writes the signal's number, and
 * TakeQuitSignal reads one byte back from the event loop.
 */
#include "shared/platform/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace trevik {
namespace {

int g_pipe[2] = {-1, -1};

void OnQuitSignal(int signal) {
  // errno is saved and restored, so the interrupted code never sees the write's error.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a request to quit: one more is not needed.
  (void)!write(g_pipe[1], &number, 1);
  errno = saved;
}

}  // namespace

int InstallQuitSignalPipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
      g_pipe[0] = g_pipe[1] = -1;
      return;
    }
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  });
  return g_pipe[0];
}

int TakeQuitSignal(int readEnd) {
  unsigned char number = 0;
  ssize_t got;
  do got = read(readEnd, &number, 1);
  while (got < 0 && errno == EINTR);
  return got == 1 ? number : 0;
}

}  // namespace trevik
