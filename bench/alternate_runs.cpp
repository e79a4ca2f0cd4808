// Times two commands side by side: runs them in turn, alternating which goes
// first in each round so that neither gains from the other's warm-up, and
// prints the median wall time of each and their ratio.
//
//   alternate_runs ROUNDS new|replace COMMAND_A COMMAND_B
//
// Each command is a path run without arguments in the current directory.
// "new": each timed run starts in an empty directory, so it creates its
// files. "replace": each timed run follows an untimed run of the same
// command, so it replaces the files that one wrote (within the same second,
// as nearly every pair is).
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs `path` once; returns its wall time in microseconds, or a negative
// value if it could not be run or did not exit with status 0.
double timeOneRun(const char* path) {
  char* const argv[] = {const_cast<char*>(path), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (::posix_spawn(&child, path, nullptr, nullptr, argv, environ) != 0) {
    return -1;
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(end - start).count();
}

// Removes every file the commands left in the current directory.
void emptyDirectory() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::filesystem::remove(entry.path());
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[2], "new") != 0 &&
                    std::strcmp(argv[2], "replace") != 0)) {
    std::fprintf(stderr,
                 "usage: alternate_runs ROUNDS new|replace COMMAND_A "
                 "COMMAND_B\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const bool replace = std::strcmp(argv[2], "replace") == 0;
  const char* const commands[2] = {argv[3], argv[4]};
  std::vector<double> times[2];
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const int which = (round + turn) % 2;
      emptyDirectory();
      if (replace && timeOneRun(commands[which]) < 0) {
        std::fprintf(stderr, "alternate_runs: %s failed\n", commands[which]);
        return 1;
      }
      const double micros = timeOneRun(commands[which]);
      if (micros < 0) {
        std::fprintf(stderr, "alternate_runs: %s failed\n", commands[which]);
        return 1;
      }
      times[which].push_back(micros);
    }
  }
  emptyDirectory();
  const double a = median(times[0]);
  const double b = median(times[1]);
  std::printf(
      "median wall time over %d alternating %s runs: %s %.0f us, %s %.0f us, "
      "ratio %.3f\n",
      rounds, argv[2], commands[0], a, commands[1], b, b / a);
  return 0;
}
