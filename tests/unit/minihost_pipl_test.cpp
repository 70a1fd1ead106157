// The property-resource parser against the resource the build writes, and against every way
// that resource can be cut short or corrupted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minihost/module.h"
#include "resources/pipl.h"

namespace {

using minihost::ModuleError;
using minihost::ParsePipl;

// Returns the text of the parser's ModuleError, or an empty string when the bytes are accepted. An
// exception of another type is not caught here and so fails the calling test.
std::string RefusalOf(const std::vector<uint8_t>& bytes) {
  try {
    ParsePipl(bytes);
  } catch (const ModuleError& error) {
    return error.what();
  }
  return "";
}

// The offset of a property's data, found by its byte-reversed key.
size_t DataOffsetOf(const std::vector<uint8_t>& bytes, const char* key) {
  // Keys are stored with their four bytes reversed, so "name" is looked for as "eman". The first
  // match counts, and the data starts 12 bytes after it: four each for key, id and length.
  const std::string reversed{key[3], key[2], key[1], key[0]};
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find(reversed);
  EXPECT_NE(at, std::string::npos) << key;
  return at + 12;  // key, id, length
}

void SetLength(std::vector<uint8_t>& bytes, const char* key, uint32_t length) {
  // The length is the four bytes just before the data, written here with the lowest byte first
  // whatever the machine's own order. Only this field changes; the data is neither moved nor
  // resized.
  const size_t at = DataOffsetOf(bytes, key) - 4;
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(length >> (8 * i));
}

TEST(ParsePipl, ReadsEveryPropertyOfTheBuiltResource) {
  const minihost::PiplInfo info = ParsePipl(spumora::pipl::BuildPiplBytes());
  EXPECT_EQ(info.kind, "eFKT");
  EXPECT_EQ(info.name, "Spumora");
  EXPECT_EQ(info.category, "$$$/AE/Effect/Category/Simulation=Simulation");
  EXPECT_EQ(info.entry_point, "MainEntry");
  EXPECT_EQ(info.pipl_version_major, 2);
  EXPECT_EQ(info.pipl_version_minor, 0);
  EXPECT_EQ(info.spec_version_major, 13);
  EXPECT_EQ(info.spec_version_minor, 0);
  EXPECT_EQ(info.effect_version, 0x00120600u);
  EXPECT_EQ(info.info_flags, 0);
  EXPECT_EQ(info.out_flags, 0x02080006u);
  EXPECT_EQ(info.out_flags2, 0x08001400u);
  EXPECT_EQ(info.match_name, "Spumora");
  EXPECT_EQ(info.reserved_info, 0u);
}

TEST(ParsePipl, RefusesTheResourceCutShortAnywhere) {
  const std::vector<uint8_t> whole = spumora::pipl::BuildPiplBytes();
  // Tries each prefix from no bytes to all but the last. A cut exactly between two properties must
  // be refused too, because the count in the header still promises more.
  for (size_t size = 0; size < whole.size(); ++size) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(size));
    EXPECT_NE(RefusalOf(cut).find("truncated at byte"), std::string::npos) << "cut at " << size;
  }
}

TEST(ParsePipl, RefusesCorruptPropertiesNamingWhatIsWrong) {
  struct Corruption {
    const char* what;
    void (*apply)(std::vector<uint8_t>&);
    const char* message;
  };
  // Each entry damages a fresh copy of the valid resource. Byte 0 belongs to the resource version,
  // byte 2 to the property-list version and byte 6 to the property count, which is 12 when intact.
  // The name's first data byte is its text length: "Spumora" takes 7, and claiming 8 runs past the
  // data.
  const Corruption corruptions[] = {
      {"resource version 2", [](std::vector<uint8_t>& b) { b[0] = 2; }, "version 2/0"},
      {"property-list version 1", [](std::vector<uint8_t>& b) { b[2] = 1; }, "version 1/1"},
      {"one property more than present", [](std::vector<uint8_t>& b) { b[6] = 13; },
       "property 13 of 13"},
      {"a byte after the last property", [](std::vector<uint8_t>& b) { b.push_back(0); },
       "1 bytes after its 12 properties"},
      {"a data length beyond the end",
       [](std::vector<uint8_t>& b) { SetLength(b, "name", 0x7FFFFFF0); }, "'name' data"},
      {"a name longer than its data",
       [](std::vector<uint8_t>& b) { b[DataOffsetOf(b, "name")] = 8; },
       "'name' has a text longer than its data"},
      {"an entry point without terminator",
       [](std::vector<uint8_t>& b) {
         // "MainEntry" has nine characters, so its terminator is at offset 9. Overwriting bytes 9
         // to 11 leaves no zero anywhere in the property's data, so the parser must stop at the
         // stated length.
         for (size_t i = 9; i < 12; ++i) b[DataOffsetOf(b, "8664") + i] = 'x';
       },
       "'8664' has no terminator"},
      {"a kind of 8 bytes", [](std::vector<uint8_t>& b) { SetLength(b, "kind", 8); },
       "'kind' has length 8, expected 4"},
      {"info flags of length 4", [](std::vector<uint8_t>& b) { SetLength(b, "eINF", 4); },
       "'eINF' has length 4, expected 2"},
  };
  for (const Corruption& c : corruptions) {
    std::vector<uint8_t> bytes = spumora::pipl::BuildPiplBytes();
    c.apply(bytes);
    EXPECT_NE(RefusalOf(bytes).find(c.message), std::string::npos)
        << c.what << ": " << RefusalOf(bytes);
  }
}

TEST(ParsePipl, SkipsPropertiesOfAnotherVendor) {
  std::vector<uint8_t> bytes = spumora::pipl::BuildPiplBytes();
  // Steps back from the data over length, id and key to where the key starts; the four bytes
  // before that hold the vendor.
  const size_t name_key = DataOffsetOf(bytes, "name") - 12;
  bytes[name_key - 4] = 'X';  // the vendor's first stored byte
  const minihost::PiplInfo info = ParsePipl(bytes);
  // The skipped property leaves its field empty without failing the parse, and the match name is
  // still read.
  EXPECT_EQ(info.name, "");
  EXPECT_EQ(info.match_name, "Spumora");
}

}  // namespace
