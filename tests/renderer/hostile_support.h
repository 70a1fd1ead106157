// Running spumora-render in a hostile place: under limits on its address space or file sizes,
// and watched while it runs (its process id, its messages so far). Shared by the hostile-input
// and long-run tests.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/renderer/cli_support.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

struct ChildLimits {
  rlim_t address_space = RLIM_INFINITY;  // bytes
  rlim_t file_size = RLIM_INFINITY;      // bytes; a write past it fails with EFBIG
  // Another user to run as (needs root); -1 keeps ours.
  uid_t user = uid_t(-1);
  gid_t group = gid_t(-1);
};

class LimitedChild {
 public:
  // `program` is the renderer under test unless another copy of it is named.
  LimitedChild(const std::vector<std::string>& args, const ChildLimits& limits,
               const std::string& program = SPUMORA_RENDER_PATH) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string out = (logs_ / "out").string(), err = (logs_ / "err").string();
    pid_ = fork();
    if (pid_ == 0) {
      // Only calls that are safe between fork and exec.
      const rlimit as{limits.address_space, limits.address_space};
      const rlimit fsize{limits.file_size, limits.file_size};
      setrlimit(RLIMIT_AS, &as);
      setrlimit(RLIMIT_FSIZE, &fsize);
      // Ignored, so that a write past the limit fails instead of killing the program.
      signal(SIGXFSZ, SIG_IGN);
      dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      if (limits.group != gid_t(-1) && (setgroups(0, nullptr) != 0 || setgid(limits.group) != 0))
        _exit(126);
      if (limits.user != uid_t(-1) && setuid(limits.user) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  LimitedChild(const LimitedChild&) = delete;
  LimitedChild& operator=(const LimitedChild&) = delete;
  ~LimitedChild() {
    if (pid_ > 0) Wait();
  }

  pid_t pid() const { return pid_; }
  std::string ErrSoFar() const { return FileText(logs_ / "err"); }

  Outcome Wait() { return WaitForChild(pid_, logs_.path()); }

 private:
  TempFolder logs_;
  pid_t pid_ = -1;
};

inline Outcome RunLimited(const std::vector<std::string>& args, const ChildLimits& limits,
                          const std::string& program = SPUMORA_RENDER_PATH) {
  return LimitedChild(args, limits, program).Wait();
}

// Every name in the folder and below it, sorted, to show what a render left behind.
inline std::vector<std::string> NamesBelow(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(std::filesystem::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace spumora_test
