// The renderer run as another user: the user and group tests switch to, and a copy of the
// renderer and its module that any user may run. Needs SPUMORA_RENDER_PATH and SPUMORA_MODULE_PATH.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "tests/renderer/temp_folder.h"

namespace spumora_test {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

// The renderer, its module and its video module copied where any user may run them: the build tree
// may lie below a folder that only its owner can enter (a checkout in a private temporary folder,
// say).
class RenderCopyForAnyone {
 public:
  RenderCopyForAnyone() {
    namespace fs = std::filesystem;
    const fs::path module = SPUMORA_MODULE_PATH;
    fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    for (const fs::path& file :
         {fs::path(SPUMORA_RENDER_PATH), module, fs::path(module).replace_extension(".pipl")}) {
      fs::copy_file(file, folder_ / file.filename().string());
    }
    const fs::path clips = fs::path(SPUMORA_RENDER_PATH).parent_path() / "spumora-clips.so";
    if (fs::exists(clips)) fs::copy_file(clips, folder_ / clips.filename().string());
  }
  std::string program() const {
    return (folder_ / std::filesystem::path(SPUMORA_RENDER_PATH).filename().string()).string();
  }

 private:
  TempFolder folder_;
};

}  // namespace spumora_test
