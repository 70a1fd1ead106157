// The module's entry point as a host sees it: unknown commands, the about text, global set-up
// and the property resource.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

#include "minihost/host.h"
#include "resources/effect_identity.h"

namespace {

// These tests send commands straight to one loaded module and compare what comes back with exact
// values, then check the property resource twice, once as the host decodes it and once byte by
// byte. The module is shared by the whole suite, while each test gets a new host bound to it, so
// the load must come before any fixture is built. After each test the host must report nothing
// outstanding and no misuse.
class EntryProtocol : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = minihost::EffectModule::Load(SPUMORA_MODULE_PATH).release();
  }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
  }
  void TearDown() override {
    EXPECT_TRUE(host_.Outstanding().empty());
    EXPECT_TRUE(host_.Misuse().empty());
  }

  static minihost::EffectModule* module_;
  minihost::Host host_{*module_};
};
minihost::EffectModule* EntryProtocol::module_ = nullptr;

TEST_F(EntryProtocol, CommandsWithoutAHandlerReturnZeroAndTouchNothing) {
  // The extremes of int sit beside small gaps in the numbering, so both a lookup by range and one
  // by exact value are exercised.
  const PF_Cmd unhandled[] = {2, 3, 7, 9, 10, 12, 13, 17, 22, 25, 26, 1000, -1, INT_MIN, INT_MAX};
  for (PF_Cmd command : unhandled) {
    PF_InData in{};
    PF_OutData out;
    // A non-zero pattern exposes even a handler that only writes zeros; the byte comparison below
    // then covers the whole struct.
    std::memset(&out, 0x5C, sizeof out);
    PF_OutData before = out;
    EXPECT_EQ(host_.Send(command, in, out), PF_Err_NONE) << command;
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0) << "command " << command;
  }
}

TEST_F(EntryProtocol, AboutTextIsExactAndAppendsWhatTheHostLeft) {
  const std::string head = "Quillmark 1.8.4\rSpumora, v2.4  (Wintel x64)\r" +
                           std::string(spumora::identity::kDescription);
  // Starts as a non-success value, so the check below passes only if the call really stored its
  // result.
  PF_Err result = -1;
  EXPECT_EQ(host_.About(&result), head);
  EXPECT_EQ(result, PF_Err_NONE);
  EXPECT_EQ(host_.About(nullptr, "[host]"), head + "[host]");
}

TEST_F(EntryProtocol, AboutTextIsCutAfter255Characters) {
  // 400 characters exceed the limit on their own, so the cut happens whatever the length of the
  // description.
  const std::string long_message(400, 'x');
  const std::string text = host_.About(nullptr, long_message);
  EXPECT_EQ(text.size(), 255u);
  const std::string head = "Quillmark 1.8.4\rSpumora, v2.4  (Wintel x64)\r" +
                           std::string(spumora::identity::kDescription);
  EXPECT_EQ(text, (head + long_message).substr(0, 255));
}

TEST_F(EntryProtocol, GlobalSetupAddsItsFlagsToTheHostsBits) {
  PF_InData in{};
  PF_OutData out{};
  // Bits set beforehand tell merging from overwriting: 0x02080006 with bit 0 kept gives
  // 0x02080007, where a plain assignment would lose the 1.
  out.out_flags = 1 << 0;
  out.out_flags2 = 1 << 3;
  ASSERT_EQ(host_.Send(PF_Cmd_GLOBAL_SETUP, in, out), PF_Err_NONE);
  EXPECT_EQ(out.my_version, 0x00120600u);
  EXPECT_EQ(out.out_flags, 0x02080006 | 1);
  EXPECT_EQ(out.out_flags2, 0x08001400 | 8);
}

TEST_F(EntryProtocol, PropertyResourceDecodesToWhatTheEffectReports) {
  const minihost::PiplInfo& pipl = module_->pipl();
  EXPECT_EQ(pipl.kind, "eFKT");
  EXPECT_EQ(pipl.name, "Spumora");
  EXPECT_EQ(pipl.match_name, "Spumora");
  EXPECT_EQ(pipl.category, "$$$/AE/Effect/Category/Simulation=Simulation");
  EXPECT_EQ(pipl.entry_point, "MainEntry");
  EXPECT_EQ(pipl.pipl_version_major, 2);
  EXPECT_EQ(pipl.pipl_version_minor, 0);
  EXPECT_EQ(pipl.spec_version_major, 13);
  EXPECT_EQ(pipl.spec_version_minor, 0);
  EXPECT_EQ(pipl.info_flags, 0);
  EXPECT_EQ(pipl.reserved_info, 0u);

  const minihost::GlobalSetupResult& global = host_.GlobalSetup();
  EXPECT_EQ(global.result, PF_Err_NONE);
  // The version and flags exist both in the resource and in the set-up code, so changing one
  // without the other fails here.
  EXPECT_EQ(pipl.effect_version, global.my_version);
  EXPECT_EQ(pipl.out_flags, uint32_t(global.out_flags));
  EXPECT_EQ(pipl.out_flags2, uint32_t(global.out_flags2));
  EXPECT_TRUE(global.flags_match_pipl);
}

// The resource's bytes, property by property: header, then vendor, key, id, length and data.
TEST_F(EntryProtocol, PropertyResourceBytesFollowTheHostsLayout) {
  std::string path = SPUMORA_MODULE_PATH;
  // Searching from the end replaces only the last ".so", so "dir/x.so" becomes "dir/x.pipl".
  path.replace(path.rfind(".so"), 3, ".pipl");
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  // Fatal on a mismatch, because the header comparison below reads the buffer without a bounds
  // check of its own.
  ASSERT_EQ(bytes.size(), 310u);
  const uint8_t header[] = {1, 0, 0, 0, 0, 0, 12, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data(), header, sizeof header), 0);

  struct Expected {
    const char* key_reversed;
    uint32_t length;
    std::vector<uint8_t> data;
  };
  auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // Order matters, since the walk below matches entries by position. Numbers are little-endian:
  // flags 0x02080006 appear as 06 00 08 02. Names and the category start with a length byte (0x2c
  // is 44), and the category's 1 + 44 + 3 zeros make its length 48.
  const Expected expected[] = {
      {"dnik", 4, text("TKFe")},
      {"eman", 8, text("\x07Spumora")},
      {"gtac", 48, text(std::string("\x2c") + spumora::identity::kCategory + std::string(3, '\0'))},
      {"4668", 12, text(std::string("MainEntry") + std::string(3, '\0'))},
      {"RVPe", 4, {2, 0, 0, 0}},
      {"RVSe", 4, {13, 0, 0, 0}},
      {"REVe", 4, {0x00, 0x06, 0x12, 0x00}},
      {"FNIe", 2, {0, 0}},
      {"OLGe", 4, {0x06, 0x00, 0x08, 0x02}},
      {"2LGe", 4, {0x00, 0x14, 0x00, 0x08}},
      {"ANMe", 8, text("\x07Spumora")},
      {"LFea", 4, {0, 0, 0, 0}},
  };
  size_t at = 10;
  for (const Expected& property : expected) {
    ASSERT_LE(at + 16 + property.data.size(), bytes.size());
    EXPECT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + 4), "MIB8");
    EXPECT_EQ(std::string(bytes.begin() + at + 4, bytes.begin() + at + 8), property.key_reversed);
    // The top byte is widened to unsigned first, as shifting a value of 0x80 or more by 24 would
    // overflow int.
    const uint32_t id =
        bytes[at + 8] | bytes[at + 9] << 8 | bytes[at + 10] << 16 | uint32_t(bytes[at + 11]) << 24;
    const uint32_t length = bytes[at + 12] | bytes[at + 13] << 8 | bytes[at + 14] << 16 |
                            uint32_t(bytes[at + 15]) << 24;
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(length, property.length) << property.key_reversed;
    EXPECT_TRUE(std::equal(property.data.begin(), property.data.end(), bytes.begin() + at + 16))
        << property.key_reversed;
    // Advances by the expected size rounded up to four, not by the length read, so one wrong
    // length doesn't derail later checks. The two-byte entry takes 16 + 4 = 20 bytes.
    at += 16 + ((property.data.size() + 3) / 4) * 4;
  }
  // The 10-byte header and 300 bytes of padded properties account for all 310, leaving no trailing
  // data.
  EXPECT_EQ(at, bytes.size());
}

}  // namespace
