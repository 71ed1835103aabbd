/*
 * Starts the opener and hands back its process id, with which the caller asks from time to time
 * whether it has ended.
 */
#include "platform/UShellOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

extern char** environ;

TShellOpenStart ShellOpenStart(const std::string& target) {
  std::string program = ShellOpenProgram;
  std::string argument = target;
  std::vector<char*> argv = {program.data(), argument.data(), nullptr};
  TShellOpenStart start;
  pid_t pid = 0;
  start.Error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // Pid stays -1 after a failed start and must not go to ShellOpenEnded then: waitpid takes -1 as
  // "any child".
  if (start.Error == 0) start.Pid = pid;
  return start;
}

bool ShellOpenEnded(int pid, int& status) {
  int raw = 0;
  pid_t ended = 0;
  do {
    ended = ::waitpid(pid, &raw, WNOHANG);
  } while (ended < 0 && errno == EINTR);
  // Still running; `status` is left as it was.
  if (ended == 0) return false;
  // Reaped by someone else, or not ours: nothing more to wait for.
  status = ended == pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return true;
}
