#pragma once
// Device-change notifications come in bursts (a plug gives two, an edit of
// the rig many) and from any thread, while every rescan identifies every
// port, which takes seconds for a disk that never becomes ready. The
// notifications are merged so that at most one rescan is queued at a time:
// one that arrives while a rescan is queued joins it; one that arrives while
// a rescan runs queues exactly one more, so no change goes unseen.
#include <cstdint>
#include <mutex>

namespace trevik {

class RescanRequests {
 public:
  // Notes one notification (any thread); true when the caller must queue a
  // rescan because none is queued.
  bool Note();
  // The queued rescan begins (window thread): the number of notifications it
  // stands for, at least one (a rescan asked for directly stands for one).
  // Notifications from now on queue the next rescan.
  uint32_t Take();

 private:
  std::mutex mutex_;
  uint32_t noted_ = 0;
  bool queued_ = false;
};

}  // namespace trevik
