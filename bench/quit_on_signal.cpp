/*
 * Blocks the quit signals and starts a detached thread that waits for one, ends the running tool,
 * removes scratch folders, then raises the signal again.
 */
#include "bench/quit_on_signal.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "bench/scratch_folder.h"
#include "bench/tool_run.h"

namespace trevik::bench {

void EndOnQuitSignals() {
  sigset_t quitting;
  sigemptyset(&quitting);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&quitting, signal);
  if (pthread_sigmask(SIG_BLOCK, &quitting, nullptr) != 0) return;
  std::thread([quitting] {
    int signal = 0;
    if (sigwait(&quitting, &signal) != 0) return;
    EndRunningTool();
    RemoveScratchFoldersInUse();
    ::signal(signal, SIG_DFL);
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, signal);
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    raise(signal);
  }).detach();
}

}  // namespace trevik::bench
