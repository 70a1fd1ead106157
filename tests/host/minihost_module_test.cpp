// Loading the built module as a host scans a plug-in, and refusing copies of it whose resource
// is damaged, whose kind is not an effect, or whose entry point is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "minihost/host.h"
#include "minihost/module.h"

namespace {

namespace fs = std::filesystem;
using minihost::EffectModule;
using minihost::ModuleError;

// Swaps the extension only, so the directory and base name stay: Spumora.so gives Spumora.pipl in
// the same directory.
fs::path ResourceBeside(const fs::path& module) {
  return fs::path(module).replace_extension(".pipl");
}

// A file that cannot be opened gives an empty vector, not an error, so callers that need the bytes
// must check for that.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Opening truncates what was there, so a shortened resource leaves no tail of the previous one.
// The stream closes on return, which puts the bytes on disk before the module is loaded.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Overwrites the first occurrence of `from` in place and never resizes, so `to` should be as long
// as `from` to keep the rest of the resource at its offsets. If `from` is absent, the test fails
// and the bytes stay as they were.
void Replace(std::vector<uint8_t>& bytes, const std::string& from, const std::string& to) {
  std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  std::copy(to.begin(), to.end(), bytes.begin() + ptrdiff_t(at));
}

// The text of the ModuleError that loading raises, or an empty string when the module loads; the
// loaded module is released at once. Any other exception passes through to the test.
std::string RefusalOf(const fs::path& path) {
  try {
    EffectModule::Load(path.string());
  } catch (const ModuleError& error) {
    return error.what();
  }
  return "";
}

TEST(EffectModuleLoad, ReadsTheResourceAndResolvesTheEntryPointItNames) {
  const std::unique_ptr<EffectModule> module = EffectModule::Load(SPUMORA_MODULE_PATH);
  const minihost::PiplInfo& pipl = module->pipl();
  EXPECT_EQ(pipl.kind, "eFKT");
  EXPECT_EQ(pipl.name, "Spumora");
  EXPECT_EQ(pipl.match_name, "Spumora");
  EXPECT_EQ(pipl.category, "$$$/AE/Effect/Category/Simulation=Simulation");
  EXPECT_EQ(pipl.entry_point, "MainEntry");
  EXPECT_EQ(pipl.effect_version, 0x00120600u);
  EXPECT_EQ(pipl.out_flags, 0x02080006u);
  EXPECT_EQ(pipl.out_flags2, 0x08001400u);
  ASSERT_NE(module->main_entry(), nullptr);

  // The version and flags the running effect answers must agree with those read from the resource
  // above.
  minihost::Host host(*module);
  const minihost::GlobalSetupResult& global = host.GlobalSetup();
  EXPECT_EQ(global.result, PF_Err_NONE);
  EXPECT_EQ(global.my_version, 0x00120600u);
  EXPECT_TRUE(global.flags_match_pipl);
}

// Copies of the module in a directory of their own, each with its resource altered. The process
// id keeps the directory apart from the same test in another build's run on the same machine.
class DamagedModule : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("minihost_module_" + std::to_string(getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Leftovers under the same name have to go first: copy_file fails when its target already
    // exists.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    copy_ = dir_ / "Spumora.so";
    fs::copy_file(SPUMORA_MODULE_PATH, copy_);
    // Read from beside the built module because only the library was copied; each test writes the
    // resource it wants next to the copy.
    resource_ = ReadBytes(ResourceBeside(SPUMORA_MODULE_PATH));
    ASSERT_FALSE(resource_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_, copy_;
  std::vector<uint8_t> resource_;
};

TEST_F(DamagedModule, IsRefusedWithTheFileAndTheProblemNamed) {
  struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>&);
    const char* message;
  };
  const Damage damages[] = {
      {"nothing: the copy loads", [](std::vector<uint8_t>&) {}, ""},
      {"another kind of plug-in",
       [](std::vector<uint8_t>& b) { Replace(b, "TKFe", "TKFX"); },  // stored byte-reversed
       "not an effect: its kind is \"XFKT\", not \"eFKT\""},
      {"an entry point the library does not export",
       [](std::vector<uint8_t>& b) { Replace(b, "MainEntry", "MainEntrX"); },
       "exports no entry point named \"MainEntrX\""},
      {"the resource cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); },
       "truncated at byte"},
      {"an empty resource", [](std::vector<uint8_t>& b) { b.clear(); }, "truncated at byte 0"},
  };
  for (const Damage& d : damages) {
    // Every case starts from the intact bytes, so damage does not add up from one case to the
    // next.
    std::vector<uint8_t> bytes = resource_;
    d.apply(bytes);
    WriteBytes(ResourceBeside(copy_), bytes);
    const std::string refusal = RefusalOf(copy_);
    // An empty message marks the control case: an unaltered copy must load, so the other refusals
    // come from the damage and not from the copying.
    if (*d.message == '\0') {
      EXPECT_EQ(refusal, "") << d.what;
      continue;
    }
    // Searching backwards from position 0 can match only at the start, so the refusal must begin
    // with the library's path.
    EXPECT_EQ(refusal.rfind(copy_.string() + ": ", 0), 0u) << d.what << ": " << refusal;
    EXPECT_NE(refusal.find(d.message), std::string::npos) << d.what << ": " << refusal;
  }
}

TEST_F(DamagedModule, WithoutItsResourceOrItsFileIsRefused) {
  // SetUp put no resource beside the copy, so the library is present and only its resource is
  // missing.
  EXPECT_NE(
      RefusalOf(copy_).find("cannot read the property resource " + ResourceBeside(copy_).string()),
      std::string::npos);
  EXPECT_NE(RefusalOf(dir_ / "Absent.so").find("no such file"), std::string::npos);

  // With an intact resource in place, the library file itself is the only thing left to refuse.
  WriteBytes(ResourceBeside(dir_ / "NotALibrary.so"), resource_);
  WriteBytes(dir_ / "NotALibrary.so", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'E', 'L', 'F'});
  EXPECT_NE(RefusalOf(dir_ / "NotALibrary.so").find("cannot load the library"), std::string::npos);
}

}  // namespace
