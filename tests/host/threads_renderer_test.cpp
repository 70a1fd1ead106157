// spumora-render's --threads path, the built program beside the module: many frames of one
// effect instance rendered at once through both render commands, at every depth. In the
// ThreadSanitizer build the program is instrumented too and a race ends it with a non-zero
// status, which fails the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// It has to stand outside the unnamed namespace, where the declaration would name a separate
// variable with internal linkage instead of the C library's.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RenderRun {
  // Stays -1 when the program could not be started or waited for, which no exit status can equal.
  int status = -1;
  std::string messages;
};

class ScratchFolder {
 public:
  ScratchFolder() {
    // The counter tells apart folders made within one process, and the process id those of test
    // programs running side by side.
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("spumora-threads-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    // The overload taking an error code reports failures there instead of throwing, which a
    // destructor must not do.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

RenderRun Render(std::vector<std::string> args, const fs::path& messages) {
  args.insert(args.begin(),
              (fs::path(SPUMORA_MODULE_PATH).parent_path() / "spumora-render").string());
  // These pointers lead into the strings of args, so args must not change from here until the
  // program has been spawned. The closing null marks the end of the list.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child's standard error goes to the file, which is emptied if it already exists.
  posix_spawn_file_actions_addopen(&actions, 2, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  RenderRun run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // An exit status is passed on as it is, and death by a signal becomes 128 plus its number, as
    // in a shell: signal 6 gives 134. Either way a failure is non-zero.
    if (waitpid(pid, &status, 0) == pid)
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  // Read only after the wait, when the child has finished writing. If the file was never made, the
  // text is simply empty.
  std::ifstream file(messages);
  std::ostringstream text;
  text << file.rdbuf();
  run.messages = text.str();
  return run;
}

TEST(ThreadsRenderer, FramesOnManyThreadsOfOneInstanceFinishCleanly) {
  struct Case {
    const char* depth;
    const char* reflection;
    bool legacy;
  };
  const Case cases[] = {{"8", "liquid", false}, {"16", "metal", true}, {"32", "metal", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.depth) + "-bit " + c.reflection +
                 (c.legacy ? ", plain render" : ""));
    // A new folder for each case, so frames of an earlier case cannot make up the count.
    ScratchFolder folder;
    std::vector<std::string> args = {"--card",
                                     "48x27",
                                     "--quiet",
                                     "--threads",
                                     "6",
                                     "-f",
                                     "0-17",
                                     "--depth",
                                     c.depth,
                                     "--reflection-type",
                                     c.reflection,
                                     "--bubble-amount",
                                     "40",
                                     "--bubble-speed",
                                     "0:1,17:4",
                                     "--shutter-angle",
                                     "180",
                                     "-o",
                                     (folder.path() / "f_##.tif").string()};
    if (c.legacy) args.push_back("--legacy");
    const RenderRun run = Render(args, folder.path() / "messages");
    EXPECT_EQ(run.status, 0) << run.messages;
    size_t frames = 0;
    // Adds 1 for each image and 0 for the messages file, which lies in the same folder.
    for (const auto& entry : fs::directory_iterator(folder.path()))
      frames += entry.path().extension() == ".tif";
    // The range 0-17 includes both ends, which makes 18 frames for the 6 threads to share.
    EXPECT_EQ(frames, 18u);
  }
}

}  // namespace
