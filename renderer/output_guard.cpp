/*
 * Finds outputs that would overwrite an input by comparing the files the names reach, not the
 * names themselves. CheckOutputsSpareInput collects the identities of the input files once, and
 * CheckPattern looks up the output of each frame among them. A name that cannot be resolved, such
 * as an output not written yet, has no identity and so clashes with nothing.
 */
#include "renderer/output_guard.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "imageio/utf8_path.h"
#include "renderer/exit_status.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// What makes two names the same file: the device and inode, or on Windows the full path without
// links, in one case.
using FileIdentity = std::pair<uint64_t, std::string>;

std::optional<FileIdentity> IdentityOf(const std::string& name) {
#ifdef _WIN32
  std::error_code error;
  const std::filesystem::path path = std::filesystem::canonical(imageio::PathFromUtf8(name), error);
  if (error) return std::nullopt;
  std::string text = imageio::Utf8Of(path);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // the bytes of non-ASCII UTF-8 would be as plain char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return FileIdentity{0, text};
#else
  struct stat status {};
  // stat follows symbolic links, so a link gets its target's identity, and hard links share one
  // inode.
  if (stat(name.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{uint64_t(status.st_dev), std::to_string(status.st_ino)};
#endif
}

// Every existing input file of the render, by identity, with the frame that reads it.
std::map<FileIdentity, int32_t> InputFiles(const RenderPlan& plan) {
  std::map<FileIdentity, int32_t> inputs;
  const bool sequence = plan.input->has_frame_field();
  for (const int32_t frame : plan.frames) {
    if (const std::optional<FileIdentity> identity = IdentityOf(InputPathOfFrame(plan, frame)))
      inputs.emplace(*identity, frame);
    // Without a frame number field every frame reads the same path, so one look is enough.
    if (!sequence) break;
  }
  return inputs;
}

void CheckPattern(const char* option, const render_options::FramePattern& pattern,
                  const RenderPlan& plan, const std::map<FileIdentity, int32_t>& inputs) {
  for (const int32_t frame : plan.frames) {
    const std::string path = render_options::FormatFramePath(pattern, frame);
    // Looked up among the inputs of all frames, not just this one's. With one pattern for both and
    // an input offset of 2, the output of frame 5 is the file that frame 3 reads.
    const std::optional<FileIdentity> identity = IdentityOf(path);
    if (!identity) continue;
    const auto input = inputs.find(*identity);
    if (input == inputs.end()) continue;
    const std::string which =
        pattern.has_frame_field() ? " (frame " + std::to_string(frame) + ")" : "";
    const std::string read_by = plan.input->has_frame_field()
                                    ? ", which frame " + std::to_string(input->second) + " reads"
                                    : "";
    throw RenderFailure(kExitUsage, std::string(option) + ": '" + path + "'" + which +
                                        " is the input file '" +
                                        InputPathOfFrame(plan, input->second) + "'" + read_by +
                                        "; write the frames to another name");
  }
}

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b) {
  const std::optional<FileIdentity> first = IdentityOf(a);
  // Two empty optionals compare equal, so without the test of `first` two missing files would
  // count as the same one.
  return first && first == IdentityOf(b);
}

void CheckOutputsSpareInput(const RenderPlan& plan) {
  // The built-in card and standard input have no file that an output could overwrite.
  if (!plan.input || IsStandardStream(plan.input_text)) return;
  const std::map<FileIdentity, int32_t> inputs = InputFiles(plan);
  if (inputs.empty()) return;
  if (plan.output && !plan.to_standard_output) CheckPattern("--output", *plan.output, plan, inputs);
  if (plan.raw_output) CheckPattern("--raw-output", *plan.raw_output, plan, inputs);
}

void CheckSheetSparesImages(const std::string& sheet, const std::vector<std::string>& images) {
  for (const std::string& image : images) {
    if (IsSameFile(sheet, image)) {
      throw RenderFailure(kExitUsage, "--contact-sheet: '" + sheet +
                                          "' is also one of its images ('" + image +
                                          "'); write the sheet to another name");
    }
  }
}
