// Decoding a property resource. Every read is bounds-checked, so a truncated or corrupt resource
// is refused with the offset and property where it went wrong; properties the host does not
// know, or of another vendor, are skipped, as a host skips them.
#include <cstring>
#include <string_view>

#include "minihost/module.h"

namespace minihost {
namespace {

// A cursor over the resource in which each read goes through Take, so the offset cannot pass the
// end and left() cannot wrap. It keeps a reference to the bytes and hands out pointers into them,
// so the vector must outlive both the reader and the properties read from it. The `what` texts
// serve only the error message.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  size_t offset() const { return offset_; }
  size_t left() const { return bytes_.size() - offset_; }

  const uint8_t* Take(size_t count, const std::string& what) {
    // Compared with what is left, not by adding to the offset, a sum that could wrap for a huge
    // count.
    if (count > left()) {
      throw ModuleError("property resource truncated at byte " + std::to_string(offset_) + ": " +
                        what + " needs " + std::to_string(count) + " bytes, " +
                        std::to_string(left()) + " remain");
    }
    const uint8_t* at = bytes_.data() + offset_;
    offset_ += count;
    return at;
  }
  uint16_t U16(const std::string& what) {
    const uint8_t* b = Take(2, what);
    // Numbers are little-endian whatever the processor: bytes 01 00 give 1.
    return uint16_t(b[0] | b[1] << 8);
  }
  uint32_t U32(const std::string& what) {
    const uint8_t* b = Take(4, what);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  // Four-character codes are stored byte-reversed.
  std::string Code(const std::string& what) {
    // The bytes "dnik" give "kind".
    const uint8_t* b = Take(4, what);
    return {char(b[3]), char(b[2]), char(b[1]), char(b[0])};
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t offset_ = 0;
};

// `data` points into the resource's own bytes and is not owned; `length` leaves out the padding
// that follows.
struct Property {
  std::string key;
  const uint8_t* data;
  uint32_t length;
};

[[noreturn]] void Malformed(const Property& p, const std::string& problem) {
  throw ModuleError("property '" + p.key + "' " + problem);
}

void RequireLength(const Property& p, uint32_t length) {
  if (p.length != length) {
    Malformed(p, "has length " + std::to_string(p.length) + ", expected " + std::to_string(length));
  }
}

uint16_t Word(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
uint32_t Long(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

std::string LengthPrefixed(const Property& p) {
  // The first byte counts the characters after it. An empty property is refused first, since
  // length - 1 would wrap and there would be no count to read. With length 4 a count of 3 just
  // fits and 4 is refused; bytes beyond the text are ignored.
  if (p.length < 1 || p.data[0] > p.length - 1) Malformed(p, "has a text longer than its data");
  return std::string(reinterpret_cast<const char*>(p.data + 1), p.data[0]);
}

// The search stops at the property's length, so it cannot run into the next property. Text ends at
// the first zero, and a property of length 0 is refused.
std::string ZeroTerminated(const Property& p) {
  const void* end = std::memchr(p.data, 0, p.length);
  if (!end) Malformed(p, "has no terminator within its data");
  return std::string(reinterpret_cast<const char*>(p.data),
                     size_t(static_cast<const uint8_t*>(end) - p.data));
}

// Fixed-size values have their length checked before their bytes are read, as Word and Long do no
// checking. An unknown key changes nothing, and a repeated key overwrites the earlier value.
void Decode(const Property& p, PiplInfo& info) {
  const std::string_view key = p.key;
  if (key == "kind") {
    RequireLength(p, 4);
    info.kind = {char(p.data[3]), char(p.data[2]), char(p.data[1]), char(p.data[0])};
  } else if (key == "name") {
    info.name = LengthPrefixed(p);
  } else if (key == "catg") {
    info.category = LengthPrefixed(p);
  } else if (key == "eMNA") {
    info.match_name = LengthPrefixed(p);
  } else if (key == "8664") {
    info.entry_point = ZeroTerminated(p);
  } else if (key == "ePVR") {
    RequireLength(p, 4);
    info.pipl_version_major = Word(p.data);
    info.pipl_version_minor = Word(p.data + 2);
  } else if (key == "eSVR") {
    RequireLength(p, 4);
    info.spec_version_major = Word(p.data);
    info.spec_version_minor = Word(p.data + 2);
  } else if (key == "eINF") {
    RequireLength(p, 2);
    info.info_flags = Word(p.data);
  } else if (key == "eVER" || key == "eGLO" || key == "eGL2" || key == "aeFL") {
    RequireLength(p, 4);
    const uint32_t value = Long(p.data);
    if (key == "eVER") info.effect_version = value;
    if (key == "eGLO") info.out_flags = value;
    if (key == "eGL2") info.out_flags2 = value;
    if (key == "aeFL") info.reserved_info = value;
  }
}

}  // namespace

// The layout is a 2-byte version, a 4-byte list version and a 4-byte count, then for each property
// its vendor, key, id, length, data and padding.
PiplInfo ParsePipl(const std::vector<uint8_t>& bytes) {
  Reader in(bytes);
  const uint16_t resource_version = in.U16("the resource version");
  const uint32_t list_version = in.U32("the property-list version");
  if (resource_version != 1 || list_version != 0) {
    throw ModuleError("property resource has version " + std::to_string(resource_version) + "/" +
                      std::to_string(list_version) + ", expected 1/0");
  }
  const uint32_t count = in.U32("the property count");
  PiplInfo info;
  // The count is not used to reserve memory. Each property takes at least 16 bytes, so an
  // exaggerated count soon runs out of data and is refused by Take.
  for (uint32_t i = 0; i < count; ++i) {
    const std::string where = "property " + std::to_string(i + 1) + " of " + std::to_string(count);
    const std::string vendor = in.Code(where + " (vendor)");
    Property p;
    p.key = in.Code(where + " (key)");
    // The id is read only to step over it.
    in.U32(where + " ('" + p.key + "' id)");
    p.length = in.U32(where + " ('" + p.key + "' length)");
    p.data = in.Take(p.length, where + " ('" + p.key + "' data)");
    // Data is padded to a multiple of four: length 5 takes 3 more bytes. The outer remainder turns
    // 4 into 0 for a length such as 8.
    in.Take((4 - p.length % 4) % 4, where + " ('" + p.key + "' padding)");
    // Tested only after data and padding are consumed, so a skipped property still leaves the
    // reader at the start of the next.
    if (vendor == "8BIM") Decode(p, info);
  }
  if (in.left() != 0) {
    throw ModuleError("property resource has " + std::to_string(in.left()) + " bytes after its " +
                      std::to_string(count) + " properties");
  }
  // Decode accepts a kind of exactly four characters, so an empty one means the property was
  // absent. Other absent properties keep their defaults; EffectModule::Load checks the entry point
  // itself.
  if (info.kind.empty()) throw ModuleError("property resource has no 'kind' property");
  return info;
}

}  // namespace minihost
