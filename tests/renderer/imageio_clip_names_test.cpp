// A clip is known by its extension in any case, as Windows and macOS users name files, and the
// same on every system (the Windows build refuses clips in words of its own).
#include <gtest/gtest.h>

#include "imageio/clip/clip_io.h"
#include "imageio/utf8_path.h"

namespace imageio {
namespace {

TEST(ClipNamesTest, ClipExtensionsInAnyCaseAndNothingElse) {
  const struct {
    const char* name;
    bool clip;
  } kCases[] = {
      {"clip.mov", true},
      {"clip.Mov", true},
      {"CLIP.MKV", true},
      {"shot/out.mP4", true},
      {"out.WebM", true},
      {"out.png", false},
      {"out.mov.png", false},
      {"mov", false},
      {".mov/frame.exr", false},
      {"clip.movie", false},
      {"clip.", false},
      {"clip.m", false},
      {"d\xc3\xa9j\xc3\xa0.Mov", true},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsClipOutputPath(PathFromUtf8(c.name)), c.clip) << c.name;
}

TEST(ClipNamesTest, LowerCaseExtensionKeepsTheDot) {
  EXPECT_EQ(LowerCaseExtension(PathFromUtf8("a/b.WebM")), ".webm");
  EXPECT_EQ(LowerCaseExtension(PathFromUtf8("a/b")), "");
}

// Every name --codec takes has an encoder in the writer's table: a name in one list and not the
// other fails here, not in a user's render.
TEST(ClipNamesTest, EveryCodecNameHasAnEncoder) {
  if (!ClipsAvailable()) GTEST_SKIP() << ClipsUnavailableText();
  for (const std::string& name : ClipCodecNames()) {
    try {
      ClipEncodingFor(PathFromUtf8("clip.mov"), name);
    } catch (const ImageWriteError& error) {
      EXPECT_EQ(std::string(error.what()).find("is not one of"), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace imageio
