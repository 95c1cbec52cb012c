/*
 * Runs one program at a time for the bench and reports how it ended. RunTool copies the words and
 * environment into the char* arrays that posix_spawnp takes, routes the program's standard output
 * and error into two pipes and reads both until each reaches end of file. It then waits for the
 * exit, and only then reaps. While it waits, g_running, guarded by g_runningMutex, names the
 * program, so EndRunningTool can send it SIGTERM from another thread.
 */
#include "bench/tool_run.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace trevik::bench {

namespace {

// The program RunTool waits for (0 when none), named there until it has
// ended and before it is reaped, so that a kill never reaches a number
// that another process has taken since.
std::mutex g_runningMutex;
pid_t g_running = 0;

void SetRunning(pid_t pid) {
  std::lock_guard<std::mutex> lock(g_runningMutex);
  g_running = pid;
}

// The lines a program writes to one of its streams, read chunk by chunk:
// the last `keep` of them.
struct LineKeeper {
  // `keep` is the number of most recent non-empty lines held, 1 for standard output and 4 for
  // standard error in RunTool.
  explicit LineKeeper(size_t keep) : keep(keep) {}
  size_t keep;
  std::string pending;
  std::vector<std::string> lines;

  // Only complete lines enter `lines`, and a partial one waits in `pending`; with keep 1,
  // Add("a\nb") holds {"a"} and pending "b", and a later Add("\n") leaves {"b"}.
  void Add(const char* data, size_t size) {
    pending.append(data, size);
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      std::string line = pending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      lines.push_back(std::move(line));
      if (lines.size() > keep) lines.erase(lines.begin());
    }
  }
  // The added newline turns an unterminated last line into a kept one; this changes the keeper, so
  // a second call would return the same text with nothing new.
  std::string Joined() {
    Add("\n", 1);
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
    return text;
  }
};

}  // namespace

// Checks run in order: a failed start, then a signal, then a nonzero exit, whose text prefers
// standard error over the last output line.
std::string ToolOutcome::Problem() const {
  if (!started) return std::string("cannot be run: ") + std::strerror(startError);
  if (signal != 0) return "ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  const std::string& said = errorLines.empty() ? lastLine : errorLines;
  if (exitCode != 0) return "exit " + std::to_string(exitCode) + (said.empty() ? "" : ": " + said);
  return {};
}

ToolOutcome RunTool(const std::vector<std::string>& words, const std::vector<std::string>& environment,
                    const std::string& folder) {
  ToolOutcome outcome;
  // Copies give writable char* for posix_spawnp; inherited variables come first, then the added
  // ones.
  std::vector<std::string> argvWords = words, envWords = environment;
  std::vector<char*> argv, envp;
  for (std::string& word : argvWords) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (char** variable = environ; *variable; ++variable) envp.push_back(*variable);
  for (std::string& variable : envWords) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  // Close-on-exec keeps these pipe ends out of the program; the dup2 actions give it its own
  // copies on 1 and 2.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    outcome.startError = errno;
    return outcome;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    outcome.startError = errno;
    ::close(out[0]);
    ::close(out[1]);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input from /dev/null means the program never waits on the bench's terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // An empty mask and default actions for the quit signals let EndRunningTool's SIGTERM end the
  // program, whatever this process blocks or ignores.
  sigset_t none, quitting;
  sigemptyset(&none);
  sigemptyset(&quitting);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&quitting, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &quitting);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // posix_spawnp returns its error number instead of setting errno.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // With this process's write ends closed, each read reaches end of file once the program and
  // whatever it started close theirs.
  if (spawned != 0) {
    ::close(out[0]);
    ::close(err[0]);
    outcome.startError = spawned;
    return outcome;
  }
  outcome.started = true;
  SetRunning(pid);
  // Both streams at once: a program blocked on a full pipe never ends.
  LineKeeper output(1), errors(4);
  pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  LineKeeper* keepers[2] = {&output, &errors};
  char chunk[4096];
  // A poll failure other than EINTR leaves the loop with streams still open; they are closed
  // below.
  for (int open = 2; open > 0;) {
    if (::poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int s = 0; s < 2; ++s) {
      if (streams[s].fd < 0 || !streams[s].revents) continue;
      const ssize_t n = ::read(streams[s].fd, chunk, sizeof chunk);
      if (n > 0) {
        keepers[s]->Add(chunk, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(streams[s].fd);
        streams[s].fd = -1;  // poll passes over it
        --open;
      }
    }
  }
  for (const pollfd& stream : streams)
    if (stream.fd >= 0) ::close(stream.fd);
  outcome.lastLine = output.Joined();
  outcome.errorLines = errors.Joined();
  siginfo_t ended{};
  // WNOWAIT waits for the end but leaves the process unreaped, so its number cannot be reused
  // before g_running is cleared.
  while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  SetRunning(0);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // When neither holds, exitCode stays -1 and signal 0.
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  return outcome;
}

// The lock means the kill sees either the live, unreaped program or 0.
void EndRunningTool() {
  std::lock_guard<std::mutex> lock(g_runningMutex);
  if (g_running) ::kill(g_running, SIGTERM);
}

}  // namespace trevik::bench
