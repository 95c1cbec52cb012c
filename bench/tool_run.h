#pragma once
// Runs another program from its argument list, as the bench compares its
// own work with what the host's tools do: no shell reads the words, so a
// folder's name (quotes, blanks, `$`, backquotes) is only ever a name.
#include <string>
#include <vector>

namespace trevik::bench {

struct ToolOutcome {
  bool started = false;  // the program could be run at all
  int exitCode = -1;     // when it exited
  int signal = 0;        // when a signal ended it
  int startError = 0;    // errno when it could not be run
  std::string lastLine;    // the last line it wrote to its standard output
  std::string errorLines;  // what it wrote to its standard error (its last lines), "; " between lines

  bool Ok() const { return started && signal == 0 && exitCode == 0; }
  // How it failed ("exit 1: ERROR LINES", or its last line when it wrote
  // no error; "ended by signal 9", "cannot be run: REASON"); empty when it
  // did not.
  std::string Problem() const;
};

// Runs `words` (the program, found on PATH, then its arguments) with
// `environment` ("NAME=VALUE") added to this process's, in `folder` (this
// process's own when empty), and waits for it. Its output is read for its
// last line; its signals are the defaults, whatever this process blocks.
ToolOutcome RunTool(const std::vector<std::string>& words, const std::vector<std::string>& environment = {},
                    const std::string& folder = {});

// Ends (SIGTERM) the program RunTool waits for, if any: for a quit signal.
void EndRunningTool();

}  // namespace trevik::bench
