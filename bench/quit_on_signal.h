#pragma once

namespace trevik::bench {

// From here on a quit signal (SIGTERM, SIGINT, SIGHUP) ends the bench as
// its own end does: the program it runs is ended and its scratch folders
// are removed; then the signal ends it, so whoever waits for it sees the
// signal. Call it before any other thread starts: the signals are taken by
// a thread of its own, blocked in every other.
void EndOnQuitSignals();

}  // namespace trevik::bench
