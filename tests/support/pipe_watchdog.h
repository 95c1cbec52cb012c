#pragma once
// Runs code that must not wait on a pipe put in a file's place, so that a
// reader that does wait fails its test instead of blocking the test run.
#include <chrono>
#include <functional>
#include <string>

namespace trevik::test {

// Makes a pipe (FIFO) at `path`; false when the system refuses.
bool MakePipe(const std::string& path);

// Runs `work` on this thread while a watchdog waits up to `limit`. Work
// still running then has waited on the pipe at `pipe`: the result is false,
// and the watchdog opens and closes the pipe's write end over and over, which
// ends an open or a read blocked on it. Should the work still not end
// within another `limit`, the watchdog ends the test program with a message.
bool EndsWithoutWaitingOnPipe(const std::string& pipe, const std::function<void()>& work,
                              std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace trevik::test
