#include "bench/tool_run.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <mutex>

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

// Keeps the last line of what the program writes, read chunk by chunk.
void KeepLastLine(std::string& pending, std::string& last, const char* data, size_t size) {
  pending.append(data, size);
  for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
    std::string line = pending.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) last = line;
  }
}

}  // namespace

std::string ToolOutcome::Problem() const {
  if (!started) return std::string("cannot be run: ") + std::strerror(startError);
  if (signal != 0) return "ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  if (exitCode != 0) return "exit " + std::to_string(exitCode) + (lastLine.empty() ? "" : ": " + lastLine);
  return {};
}

ToolOutcome RunTool(const std::vector<std::string>& words, const std::vector<std::string>& environment,
                    const std::string& folder) {
  ToolOutcome outcome;
  std::vector<std::string> argvWords = words, envWords = environment;
  std::vector<char*> argv, envp;
  for (std::string& word : argvWords) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (char** variable = environ; *variable; ++variable) envp.push_back(*variable);
  for (std::string& variable : envWords) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    outcome.startError = errno;
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, quitting;
  sigemptyset(&none);
  sigemptyset(&quitting);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&quitting, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &quitting);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    outcome.startError = spawned;
    return outcome;
  }
  outcome.started = true;
  SetRunning(pid);
  std::string pending;
  char chunk[4096];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) != 0;) {
    if (n > 0) KeepLastLine(pending, outcome.lastLine, chunk, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  KeepLastLine(pending, outcome.lastLine, "\n", 1);
  ::close(out[0]);
  siginfo_t ended{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  SetRunning(0);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  return outcome;
}

void EndRunningTool() {
  std::lock_guard<std::mutex> lock(g_runningMutex);
  if (g_running) ::kill(g_running, SIGTERM);
}

}  // namespace trevik::bench
