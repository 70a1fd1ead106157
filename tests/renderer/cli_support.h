// Running the built spumora-render as a user does (arguments in, exit status and messages out) and
// reading the raw output files it writes for exact comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "minihost/world.h"
#include "tests/renderer/temp_folder.h"

extern char** environ;

namespace spumora_test {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  long peak_kilobytes = 0;  // the child's largest resident size
};

inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Waits for the child `pid` (once: pid becomes -1) and collects what it wrote into `logs`; a child
// ended by a signal reports 128 + the signal, as a shell does.
inline Outcome WaitForChild(pid_t& pid, const std::filesystem::path& logs) {
  Outcome outcome;
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.peak_kilobytes = usage.ru_maxrss;
  }
  pid = -1;
  outcome.out = FileText(logs / "out");
  outcome.err = FileText(logs / "err");
  return outcome;
}

// A running program (spumora-render unless told otherwise) whose standard output and error go to
// files of its own folder.
class Child {
 public:
  // `command` is the program and its arguments; `working_folder` empty keeps ours; `input`, when
  // given, is the descriptor the child reads as its standard input.
  explicit Child(std::vector<std::string> command, const std::filesystem::path& working_folder = {},
                 int input = -1) {
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (logs_ / "out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (logs_ / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!working_folder.empty())
      posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    // The stop signals as a terminal gives them, whatever this test was started with (nohup).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) Wait();
  }

  void Interrupt() const { Signal(SIGINT); }
  void Signal(int signal) const { kill(pid_, signal); }

  Outcome Wait() { return WaitForChild(pid_, logs_.path()); }

 private:
  TempFolder logs_;
  pid_t pid_ = -1;
};

inline std::vector<std::string> RendererCommand(const std::vector<std::string>& args) {
  std::vector<std::string> command = {SPUMORA_RENDER_PATH};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

inline Outcome RunRenderer(const std::vector<std::string>& args) {
  return Child(RendererCommand(args)).Wait();
}

// Runs spumora-render with `input` on its standard input: through a pipe, as from another
// program, or from a file, as a shell's `<` gives it.
enum class InputThrough { kPipe, kFile };
inline Outcome RunRendererWithInput(const std::vector<std::string>& args, const std::string& input,
                                    InputThrough through) {
  if (through == InputThrough::kFile) {
    TempFolder folder;
    { std::ofstream(folder / "input", std::ios::binary) << input; }
    const int file = open((folder / "input").c_str(), O_RDONLY | O_CLOEXEC);
    Child child(RendererCommand(args), {}, file);
    close(file);
    return child.Wait();
  }
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  Child child(RendererCommand(args), {}, ends[0]);
  close(ends[0]);
  // A renderer that refuses the input closes the pipe before it is all written; the write then
  // fails (EPIPE) rather than ending the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  for (size_t done = 0; done < input.size();) {
    const ssize_t written = write(ends[1], input.data() + done, input.size() - done);
    if (written <= 0) break;
    done += size_t(written);
  }
  close(ends[1]);
  return child.Wait();
}

// Renders and expects success, with the messages shown when it fails.
inline void RenderOrFail(const std::vector<std::string>& args) {
  const Outcome outcome = RunRenderer(args);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
}

// A file of --raw-output: "spumora-raw DEPTH WIDTH HEIGHT ORIGIN_X ORIGIN_Y\n" and the rows.
inline minihost::World ReadRawWorld(const std::filesystem::path& path) {
  const std::string bytes = FileText(path);
  std::istringstream header(bytes.substr(0, bytes.find('\n')));
  std::string magic;
  int depth = 0, width = 0, height = 0, origin_x = 0, origin_y = 0;
  header >> magic >> depth >> width >> height >> origin_x >> origin_y;
  if (magic != "spumora-raw") return {};
  minihost::World world(minihost::Depth(depth), width, height, origin_x, origin_y);
  const size_t row_bytes = size_t(width) * minihost::BytesPerPixel(world.depth());
  const size_t start = bytes.find('\n') + 1;
  if (bytes.size() != start + row_bytes * size_t(height)) return {};
  for (int y = 0; y < height; ++y)
    std::memcpy(world.row<uint8_t>(y), bytes.data() + start + row_bytes * size_t(y), row_bytes);
  world.MarkPixelsChanged();
  return world;
}

}  // namespace spumora_test
