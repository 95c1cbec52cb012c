#pragma once
// The signals that end a session (SIGTERM: a logout, a service stop,
// `timeout`; SIGINT: Ctrl+C in the terminal; SIGHUP: the terminal closed)
// must end the program as its own exit does, which a signal handler cannot:
// it may only write. The handler writes the signal's number into a pipe
// (the self-pipe), which the program reads from its event loop.
namespace trevik {

// Installs the handler of the three signals once; returns the pipe's end to
// read (non-blocking, closed on exec), or -1 when no pipe could be made
// (the signals then keep their default action).
int InstallQuitSignalPipe();

// The next signal the pipe holds, or 0 when it holds none.
int TakeQuitSignal(int readEnd);

}  // namespace trevik
