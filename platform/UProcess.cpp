/*
 * Starts programs through posix_spawnp with an argument array. RunProgram ties three pipes to the
 * child, serves all of them from one poll loop and reaps the child once they are closed.
 * StartProgram lets the child inherit the standard streams and leaves the reaping to a detached
 * thread. Both get their array from ArgvOf and wait through WaitFor.
 */
#include "platform/UProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <thread>

extern char** environ;

namespace {

// The pointers lead into the strings of `args`, so `args` must stay alive and unchanged until the
// spawn has returned. The closing null marks the end of the array for posix_spawnp.
std::vector<char*> ArgvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Setting -1 makes a second close do nothing, and RunProgram's loop takes -1 as "this stream is
// finished".
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// SIGPIPE held back on this thread while writing to a program that may end
// before it read everything; a pending one is taken away afterwards.
class TSigPipeBlock {
 public:
  TSigPipeBlock() {
    sigemptyset(&FSet);
    sigaddset(&FSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &FSet, &FOld);
  }
  ~TSigPipeBlock() {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE)) {
      timespec zero{0, 0};
      sigtimedwait(&FSet, nullptr, &zero);
    }
    // The old mask comes back last: a SIGPIPE still pending at this point would be delivered and
    // by default end the process.
    pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
  }

 private:
  sigset_t FSet, FOld;
};

}  // namespace

TProgramRun RunProgram(const std::vector<std::string>& argvIn, const std::string& input) {
  TProgramRun run;
  if (argvIn.empty()) {
    run.SpawnError = EINVAL;
    return run;
  }
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // Close-on-exec keeps the child from inheriting the parent's ends. If it held the write end of
  // its own input, it would never see the end of that input.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    run.SpawnError = errno;
    for (int* p : {in, out, err}) CloseFd(p[0]), CloseFd(p[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> args = argvIn;
  std::vector<char*> argv = ArgvOf(args);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up the child's ends: while it held out[1] or err[1] open, the reads below
  // would never return 0 and the loop would not finish.
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(err[1]);
  if (spawned != 0) {
    run.SpawnError = spawned;
    CloseFd(in[1]);
    CloseFd(out[0]);
    CloseFd(err[0]);
    return run;
  }

  TSigPipeBlock noSigPipe;
  ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
  size_t written = 0;
  // With nothing to write, the child gets its end of input at once.
  if (input.empty()) CloseFd(in[1]);
  char buffer[4096];
  while (in[1] >= 0 || out[0] >= 0 || err[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    auto add = [&](int fd, short events) {
      if (fd >= 0) fds[n++] = pollfd{fd, events, 0};
    };
    add(in[1], POLLOUT);
    add(out[0], POLLIN);
    add(err[0], POLLIN);
    if (::poll(fds, nfds_t(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      if (fd == in[1]) {
        // The pipe is non-blocking, so this takes only what fits: of 100000 bytes perhaps 65536,
        // the rest at a later POLLOUT. A blocking write could deadlock with a child that is itself
        // stuck on a full output pipe.
        const ssize_t w = ::write(fd, input.data() + written, input.size() - written);
        if (w > 0) written += size_t(w);
        // A child that closed its input early gives EPIPE here; only the input ends, and its
        // output is still collected.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) CloseFd(in[1]);
      } else {
        const ssize_t r = ::read(fd, buffer, sizeof buffer);
        if (r > 0) (fd == out[0] ? run.Out : run.Err).append(buffer, size_t(r));
        else if (r == 0 || (errno != EAGAIN && errno != EINTR)) CloseFd(fd == out[0] ? out[0] : err[0]);
      }
    }
  }
  CloseFd(in[1]);
  CloseFd(out[0]);
  CloseFd(err[0]);
  run.ExitStatus = WaitFor(pid);
  return run;
}

int StartProgram(const std::vector<std::string>& argvIn) {
  if (argvIn.empty()) return EINVAL;
  std::vector<std::string> args = argvIn;
  std::vector<char*> argv = ArgvOf(args);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) return spawned;
  std::thread([pid] { WaitFor(pid); }).detach();
  return 0;
}
