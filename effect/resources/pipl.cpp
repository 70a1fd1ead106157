/*
 * Assembles the property resource in memory as one little-endian byte vector: a ten-byte header,
 * then twelve properties in a fixed order. Small encoders turn texts, codes and numbers into data
 * bytes, and PropertyWriter appends them behind a signature, key and length. Alignment is worked
 * out from the vector's total size, so the vector has to start empty and the header has to go in
 * first.
 */
#include "resources/pipl.h"

#include <string_view>

#include "resources/effect_identity.h"

namespace spumora::pipl {
namespace {

class PropertyWriter {
 public:
  explicit PropertyWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  void Code(std::string_view four) {  // four-character codes are stored byte-reversed
    for (size_t i = 0; i < 4; ++i) bytes_.push_back(uint8_t(four[3 - i]));
  }
  void U16(uint32_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(uint8_t(v >> shift));
  }

  // Sixteen bytes precede the data, so the first property, at byte 10, has its data at byte 26;
  // the zeros behind the data bring the size back to 2 modulo 4 for the next property.
  void Property(std::string_view key, const std::vector<uint8_t>& data, uint32_t counted_length) {
    Code("8BIM");
    Code(key);
    U32(0);
    U32(counted_length);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    while (bytes_.size() % 4 != 2) bytes_.push_back(0);  // properties start at byte 10
  }
  // Pads before measuring, so the length includes the zeros: "MainEntry" with its terminator is 10
  // bytes, stored and counted as 12.
  void Padded(std::string_view key, std::vector<uint8_t> data) {
    while (data.size() % 4) data.push_back(0);
    Property(key, data, uint32_t(data.size()));
  }

 private:
  std::vector<uint8_t>& bytes_;
};

// The length is a single byte, so a text can have at most 255 characters.
std::vector<uint8_t> LengthPrefixed(std::string_view text) {
  std::vector<uint8_t> data;
  data.reserve(text.size() + 1);
  data.push_back(uint8_t(text.size()));
  for (char c : text) data.push_back(uint8_t(c));
  return data;
}

std::vector<uint8_t> ZeroTerminated(std::string_view text) {
  std::vector<uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  return data;
}

std::vector<uint8_t> Reversed(std::string_view four) {
  return {uint8_t(four[3]), uint8_t(four[2]), uint8_t(four[1]), uint8_t(four[0])};
}

// The major number comes first, each half low byte first: 13 and 0 become 0D 00 00 00.
std::vector<uint8_t> Words(uint32_t major, uint32_t minor) {
  return {uint8_t(major), uint8_t(major >> 8), uint8_t(minor), uint8_t(minor >> 8)};
}

std::vector<uint8_t> Long(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

}  // namespace

std::vector<uint8_t> BuildPiplBytes() {
  std::vector<uint8_t> bytes;
  PropertyWriter out(bytes);
  out.U16(1);   // resource version
  out.U32(0);   // property-list version
  // Has to match the number of property calls below, so adding or removing one means changing it
  // too.
  out.U32(12);  // property count
  out.Padded("kind", Reversed("eFKT"));
  out.Padded("name", LengthPrefixed(identity::kName));
  out.Padded("catg", LengthPrefixed(identity::kCategory));
  out.Padded(kEntryPointKey, ZeroTerminated("MainEntry"));
  out.Padded("ePVR", Words(2, 0));
  out.Padded("eSVR", Words(13, 0));
  out.Padded("eVER", Long(identity::kVersionWord));
  // The info flags count two bytes; the two bytes of padding behind them are not counted.
  out.Property("eINF", {0, 0}, 2);
  out.Padded("eGLO", Long(uint32_t(identity::kOutFlags)));
  out.Padded("eGL2", Long(uint32_t(identity::kOutFlags2)));
  out.Padded("eMNA", LengthPrefixed(identity::kMatchName));
  out.Padded("aeFL", Long(0));
  return bytes;
}

}  // namespace spumora::pipl
