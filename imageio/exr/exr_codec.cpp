// EXR through OpenEXR. The core library first parses the header strictly: it refuses any
// attribute whose size is wrong for its type or beyond the file, so the C++ library's parser,
// which allocates what an attribute claims, then meets a header it reads the same way. Sizes are
// checked on the C++ library's header, the one the pixels are read through, before its reader
// sizes any table by them.
#include <ImathBox.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOpaqueAttribute.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <ImfStdIO.h>
#include <ImfStringAttribute.h>
#include <ImfThreading.h>
#include <ImfVersion.h>
#include <ImfXdr.h>
#include <openexr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "imageio/codec_registry.h"
#include "imageio/codecs.h"
#include "imageio/image_size.h"
#include "imageio/memory_stream.h"

namespace imageio::detail {
namespace {

struct CoreMessage {
  char text[200] = "";
};

void KeepCoreMessage(exr_const_context_t context, exr_result_t, const char* message) {
  void* user_data = nullptr;
  if (exr_get_user_data(context, &user_data) != EXR_ERR_SUCCESS || !user_data || !message) return;
  auto* kept = static_cast<CoreMessage*>(user_data);
  std::strncpy(kept->text, message, sizeof kept->text - 1);
  kept->text[sizeof kept->text - 1] = '\0';
}

// The number of parts, from the core library's strict reading of the headers (which, without
// recovering from anything, refuses a header the C++ library might read otherwise).
int StrictPartCount(const std::filesystem::path& path) {
  CoreMessage message;
  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.error_handler_fn = KeepCoreMessage;
  init.user_data = &message;
  init.flags = EXR_CONTEXT_FLAG_STRICT_HEADER;
  exr_context_t context = nullptr;
  exr_result_t result = exr_start_read(&context, path.c_str(), &init);
  int count = 1;
  if (result == EXR_ERR_SUCCESS) result = exr_get_count(context, &count);
  exr_finish(&context);
  if (result != EXR_ERR_SUCCESS)
    throw std::runtime_error(message.text[0] ? message.text
                                             : exr_get_default_error_message(result));
  return count;
}

// The file open once, its first part's header read by the C++ library. The pixels are read
// through this stream, so what was checked is what is read.
class CheckedFile {
 public:
  explicit CheckedFile(const std::filesystem::path& path)
      : parts_(StrictPartCount(path)), stream_(path.c_str()) {
    int magic = 0;
    Imf::Xdr::read<Imf::StreamIO>(stream_, magic);
    Imf::Xdr::read<Imf::StreamIO>(stream_, version_);
    if (magic != Imf::MAGIC || !Imf::supportsFlags(Imf::getFlags(version_)))
      throw std::runtime_error("it is not an EXR file this OpenEXR can read");
    header_.readFrom(stream_, version_);
    header_.sanityCheck(Imf::isTiled(version_));
  }

  const Imf::Header& header() const { return header_; }
  int parts() const { return parts_; }
  // The stream from its start, for a reader to read the file through.
  Imf::IStream& Rewound() {
    stream_.seekg(0);
    return stream_;
  }

 private:
  int parts_;
  Imf::StdIFStream stream_;
  int version_ = 0;
  Imf::Header header_;
};

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

// The layer of a channel: its name up to the last dot ("beauty" of "beauty.R"), empty for none.
std::string LayerOf(const std::string& channel) {
  const size_t dot = channel.rfind('.');
  return dot == std::string::npos ? std::string() : channel.substr(0, dot);
}

// Which channels of the file make the RGBA read: those of one layer, named by prefix.
struct ChannelChoice {
  std::string prefix;               // "" or "beauty."
  bool luminance_chroma = false;    // Y with RY or BY: converted as OpenEXR's RGBA interface does
  bool grey = false;                // Y alone
  std::vector<std::string> unread;  // channels left out
};

bool HasColour(const std::set<std::string>& names, const std::string& prefix) {
  for (const char* channel : {"R", "G", "B", "Y"}) {
    if (names.count(prefix + channel)) return true;
  }
  return false;
}

ChannelChoice ChooseChannels(const std::vector<std::string>& channels, const std::string& wanted) {
  const std::set<std::string> names(channels.begin(), channels.end());
  std::set<std::string> layers;
  for (const std::string& channel : channels) {
    const std::string layer = LayerOf(channel);
    if (!layer.empty() && HasColour(names, layer + ".")) layers.insert(layer);
  }
  std::vector<std::string> listed(layers.begin(), layers.end());
  std::string layer_list;
  for (const std::string& layer : listed) layer_list += (layer_list.empty() ? "" : ", ") + layer;
  const std::string found = listed.empty() ? "it has no layers with R, G, B or Y channels"
                                           : "its layers are " + layer_list;
  ChannelChoice choice;
  if (!wanted.empty()) {
    if (!layers.count(wanted)) {
      throw std::runtime_error("it has no layer '" + wanted +
                               "' with R, G, B or Y channels (--exr-layer); " + found);
    }
    choice.prefix = wanted + ".";
  } else if (HasColour(names, "")) {
    choice.prefix = "";
  } else if (layers.size() == 1) {
    choice.prefix = *layers.begin() + ".";
  } else {
    throw std::runtime_error("it has no R, G, B or Y channel outside a layer, and " + found +
                             (listed.empty() ? "" : "; choose one with --exr-layer NAME"));
  }
  const std::string& p = choice.prefix;
  const bool colour = names.count(p + "R") || names.count(p + "G") || names.count(p + "B");
  const bool chroma = names.count(p + "RY") || names.count(p + "BY");
  choice.luminance_chroma = !colour && names.count(p + "Y") && chroma;
  choice.grey = !colour && !chroma && names.count(p + "Y");
  std::set<std::string> read;
  if (choice.luminance_chroma) {
    read = {p + "Y", p + "RY", p + "BY", p + "A"};
  } else {
    read = {p + (choice.grey ? "Y" : "R"), p + "G", p + "B", p + "A"};
  }
  for (const std::string& channel : channels) {
    if (!read.count(channel)) choice.unread.push_back(channel);
  }
  return choice;
}

// The largest factor by which each compression can shrink pixels. Deflate expands at most
// 1032-fold, PXR24 stores 24 of a float's 32 bits before deflating; B44 packs 32 bytes into at
// least 3; PIZ, DWA and HTJ2K are bounded generously.
double LargestRatio(Imf::Compression compression) {
  switch (compression) {
    case Imf::NO_COMPRESSION:
      return 1.0;
    case Imf::RLE_COMPRESSION:
      return 128.0;
    case Imf::ZIPS_COMPRESSION:
    case Imf::ZIP_COMPRESSION:
      return 1032.0;
    case Imf::PXR24_COMPRESSION:
      return 1032.0 * 4.0 / 3.0;
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION:
      return 32.0 / 3.0;
    default:
      return 65536.0;
  }
}

int64_t WidthOf(const Imath::Box2i& box) { return int64_t(box.max.x) - box.min.x + 1; }
int64_t HeightOf(const Imath::Box2i& box) { return int64_t(box.max.y) - box.min.y + 1; }

std::vector<std::string> ChannelNames(const Imf::Header& header) {
  std::vector<std::string> names;
  for (auto it = header.channels().begin(); it != header.channels().end(); ++it)
    names.emplace_back(it.name());
  return names;
}

// The bytes the data window's pixels take uncompressed, from the channels' types and sampling.
double PixelBytes(const Imf::Header& header) {
  double per_pixel = 0.0;
  for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
    const Imf::Channel& channel = it.channel();
    const double bytes = channel.type == Imf::HALF ? 2.0 : 4.0;
    per_pixel += bytes / std::max(1, channel.xSampling) / std::max(1, channel.ySampling);
  }
  return double(WidthOf(header.dataWindow())) * double(HeightOf(header.dataWindow())) * per_pixel;
}

// A header claiming more pixels than the file can hold is refused before anything is allocated
// for them.
void CheckFileCanHoldPixels(const Imf::Header& header, const std::filesystem::path& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return;
  const double needed = PixelBytes(header);
  if (needed > double(size) * LargestRatio(header.compression())) {
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, "%.0f", needed);
    throw std::runtime_error("its " + std::to_string(size) + " bytes cannot hold the " + bytes +
                             " bytes of pixels its header declares");
  }
}

// Every size check, on the header the pixels are read through, before anything is allocated
// for them.
void CheckSizes(const Imf::Header& header, const std::filesystem::path& path,
                const ReadOptions& options) {
  CheckImageSize(WidthOf(header.displayWindow()), HeightOf(header.displayWindow()),
                 options.max_size);
  CheckImageSize(WidthOf(header.dataWindow()), HeightOf(header.dataWindow()), options.max_size);
  CheckFileCanHoldPixels(header, path);
}

// Marks a file whose colour is stored straight (WriteOptions::exr_straight_colour).
constexpr const char* kColourAttribute = "spumoraColour";
constexpr const char* kStraightColour = "straight";

bool StoresStraightColour(const Imf::Header& header) {
  const auto* colour = header.findTypedAttribute<Imf::StringAttribute>(kColourAttribute);
  return colour && colour->value() == kStraightColour;
}

// Colour stored premultiplied becomes straight. Where alpha is zero the colour is kept as it
// is: it cannot be divided out, and EXR allows light with no coverage.
void Unpremultiply(Image& image) {
  std::vector<float>& rgba = image.all<float>();
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const float alpha = rgba[i + 3];
    if (alpha > 0.0f) {
      for (size_t c = 0; c < 3; ++c) rgba[i + c] /= alpha;
    }
  }
}

void InsertRgbaSlices(Imf::FrameBuffer& frame, Image& data, const Imath::Box2i& window,
                      const ChannelChoice& choice) {
  const size_t x_stride = 4 * sizeof(float);
  const size_t y_stride = x_stride * size_t(data.width);
  const std::string& p = choice.prefix;
  const std::string names[4] = {p + (choice.grey ? "Y" : "R"), p + "G", p + "B", p + "A"};
  for (size_t c = 0; c < 4; ++c) {
    frame.insert(names[c], Imf::Slice::Make(Imf::FLOAT, data.all<float>().data() + c, window,
                                            x_stride, y_stride, 1, 1, c == 3 ? 1.0 : 0.0));
  }
}

// Luminance and chroma become RGB through OpenEXR's own RGBA interface, with the file's
// chromaticities, as every OpenEXR viewer shows them.
// Returns whether the file's colour is stored straight.
bool ReadLuminanceChroma(CheckedFile& checked, const ChannelChoice& choice,
                         const Imath::Box2i& window, Image& data) {
  const std::string layer =
      choice.prefix.empty() ? "" : choice.prefix.substr(0, choice.prefix.size() - 1);
  Imf::RgbaInputFile file(checked.Rewound(), layer, Imf::globalThreadCount());
  const size_t width = size_t(data.width);
  std::vector<Imf::Rgba> line(width);
  std::vector<float>& rgba = data.all<float>();
  for (int y = window.min.y; y <= window.max.y; ++y) {
    // One line at a time: the frame buffer's origin is placed so that this line lands in `line`.
    file.setFrameBuffer(line.data() - window.min.x - ptrdiff_t(y) * ptrdiff_t(width), 1, width);
    file.readPixels(y, y);
    float* out = rgba.data() + size_t(y - window.min.y) * width * 4;
    for (size_t x = 0; x < width; ++x) {
      out[4 * x] = line[x].r;
      out[4 * x + 1] = line[x].g;
      out[4 * x + 2] = line[x].b;
      out[4 * x + 3] = line[x].a;
    }
  }
  return StoresStraightColour(file.header());
}

// The data window's samples with straight colour.
Image ReadDataWindow(CheckedFile& checked, const ChannelChoice& choice) {
  const Imath::Box2i& window = checked.header().dataWindow();
  Image data = Image::Blank(int32_t(WidthOf(window)), int32_t(HeightOf(window)), SampleType::kF32);
  if (choice.luminance_chroma) {
    if (!ReadLuminanceChroma(checked, choice, window, data)) Unpremultiply(data);
    return data;
  }
  Imf::InputFile file(checked.Rewound(), Imf::globalThreadCount());
  Imf::FrameBuffer frame;
  InsertRgbaSlices(frame, data, window, choice);
  file.setFrameBuffer(frame);
  file.readPixels(window.min.y, window.max.y);
  // Grey (Y alone) shows in all three colours.
  if (choice.grey) {
    std::vector<float>& rgba = data.all<float>();
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i + 1] = rgba[i + 2] = rgba[i];
  }
  if (!StoresStraightColour(file.header())) Unpremultiply(data);
  return data;
}

// The image is the display window; data outside it is dropped and display pixels without data
// are transparent.
Image PlaceInDisplay(const Image& data, const Imf::Header& header) {
  const Imath::Box2i& display = header.displayWindow();
  const Imath::Box2i& window = header.dataWindow();
  Image image =
      Image::Blank(int32_t(WidthOf(display)), int32_t(HeightOf(display)), SampleType::kF32);
  for (int32_t y = 0; y < data.height; ++y) {
    const int64_t display_y = int64_t(window.min.y) + y - display.min.y;
    if (display_y < 0 || display_y >= image.height) continue;
    for (int32_t x = 0; x < data.width; ++x) {
      const int64_t display_x = int64_t(window.min.x) + x - display.min.x;
      if (display_x < 0 || display_x >= image.width) continue;
      std::memcpy(image.row<float>(int32_t(display_y)) + 4 * display_x, data.row<float>(y) + 4 * x,
                  4 * sizeof(float));
    }
  }
  return image;
}

class MemoryOutput : public Imf::OStream {
 public:
  MemoryOutput() : Imf::OStream("memory") {}
  void write(const char c[], int n) override { stream.Write(c, size_t(n)); }
  uint64_t tellp() override { return stream.position; }
  void seekp(uint64_t position) override { stream.position = position; }
  MemoryStream stream;
};

class MemoryInput : public Imf::IStream {
 public:
  explicit MemoryInput(const std::vector<uint8_t>& bytes) : Imf::IStream("memory"), bytes_(bytes) {}
  bool read(char c[], int n) override {
    if (n < 0 || bytes_.size() - position_ < size_t(n))
      throw std::runtime_error("attribute too short");
    std::memcpy(c, bytes_.data() + position_, size_t(n));
    position_ += size_t(n);
    return position_ < bytes_.size();
  }
  uint64_t tellg() override { return position_; }
  void seekg(uint64_t position) override { position_ = size_t(position); }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t position_ = 0;
};

// What the header says beyond the pixels' layout: chromaticities, owner, dates, ... The
// renderer writes the layout (and its own marks) itself.
bool DescribesLayout(const std::string& name) {
  static const std::set<std::string> layout = {"channels",
                                               "compression",
                                               "dataWindow",
                                               "displayWindow",
                                               "lineOrder",
                                               "pixelAspectRatio",
                                               "screenWindowCenter",
                                               "screenWindowWidth",
                                               "tiles",
                                               "type",
                                               "name",
                                               "version",
                                               "chunkCount",
                                               "maxSamplesPerPixel",
                                               kColourAttribute};
  return layout.count(name) > 0;
}

std::vector<ImageMetadata::Attribute> AttributesOf(const Imf::Header& header) {
  std::vector<ImageMetadata::Attribute> attributes;
  for (auto it = header.begin(); it != header.end(); ++it) {
    if (DescribesLayout(it.name())) continue;
    MemoryOutput value;
    it.attribute().writeValueTo(value, Imf::EXR_VERSION);
    attributes.push_back({it.name(), it.attribute().typeName(), std::move(value.stream.bytes)});
  }
  return attributes;
}

void InsertAttributes(Imf::Header& header,
                      const std::vector<ImageMetadata::Attribute>& attributes) {
  for (const ImageMetadata::Attribute& kept : attributes) {
    if (DescribesLayout(kept.name) || header.find(kept.name) != header.end()) continue;
    std::unique_ptr<Imf::Attribute> attribute;
    try {
      attribute.reset(Imf::Attribute::newAttribute(kept.type.c_str()));
    } catch (const std::exception&) {
      attribute = std::make_unique<Imf::OpaqueAttribute>(kept.type.c_str());
    }
    MemoryInput value(kept.value);
    attribute->readValueFrom(value, int(kept.value.size()), Imf::EXR_VERSION);
    header.insert(kept.name, *attribute);
  }
}

std::string Listed(const std::vector<std::string>& names) {
  constexpr size_t kShown = 6;
  std::string text;
  for (size_t i = 0; i < names.size() && i < kShown; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > kShown) text += " and " + std::to_string(names.size() - kShown) + " more";
  return text;
}

bool Inside(const Imath::Box2i& inner, const Imath::Box2i& outer) {
  return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.max.x <= outer.max.x &&
         inner.max.y <= outer.max.y;
}

std::shared_ptr<const ImageMetadata> ExrMetadata(const Imf::Header& header,
                                                 const ChannelChoice& choice, int parts) {
  auto metadata = std::make_shared<ImageMetadata>();
  metadata->origin_x = header.displayWindow().min.x;
  metadata->origin_y = header.displayWindow().min.y;
  metadata->exr_attributes = AttributesOf(header);
  if (!Inside(header.dataWindow(), header.displayWindow()))
    metadata->left_out.push_back("the overscan outside the display window");
  if (!choice.unread.empty()) {
    metadata->left_out.push_back(
        std::string(choice.unread.size() == 1 ? "the channel " : "the channels ") +
        Listed(choice.unread));
  }
  if (parts > 1) {
    metadata->left_out.push_back(std::to_string(parts - 1) +
                                 (parts == 2 ? " further part" : " further parts"));
  }
  return metadata;
}

Imath::Box2i Box(int32_t x, int32_t y, int32_t width, int32_t height) {
  return Imath::Box2i(Imath::V2i(x, y), Imath::V2i(x + width - 1, y + height - 1));
}

Imf::Compression CompressionOf(ExrCompression compression) {
  switch (compression) {
    case ExrCompression::kNone:
      return Imf::NO_COMPRESSION;
    case ExrCompression::kRle:
      return Imf::RLE_COMPRESSION;
    case ExrCompression::kZips:
      return Imf::ZIPS_COMPRESSION;
    case ExrCompression::kZip:
      return Imf::ZIP_COMPRESSION;
    case ExrCompression::kPiz:
      return Imf::PIZ_COMPRESSION;
    case ExrCompression::kPxr24:
      return Imf::PXR24_COMPRESSION;
    case ExrCompression::kB44:
      return Imf::B44_COMPRESSION;
    case ExrCompression::kDwaa:
      return Imf::DWAA_COMPRESSION;
    case ExrCompression::kDwab:
      return Imf::DWAB_COMPRESSION;
  }
  return Imf::ZIP_COMPRESSION;
}

Imf::Header HeaderFor(const RowSource& rows, const WriteOptions& options, Imf::PixelType type) {
  const Imath::Box2i data = Box(options.display_x + options.data_x,
                                options.display_y + options.data_y, rows.width, rows.height);
  const bool has_display = options.display_width > 0 && options.display_height > 0;
  const Imath::Box2i display = has_display ? Box(options.display_x, options.display_y,
                                                 options.display_width, options.display_height)
                                           : data;
  Imf::Header header(display, data);
  header.compression() = CompressionOf(options.exr);
  if (options.metadata) InsertAttributes(header, options.metadata->exr_attributes);
  for (const char* name : {"R", "G", "B", "A"}) header.channels().insert(name, Imf::Channel(type));
  if (options.exr_straight_colour) {
    header.insert(kColourAttribute, Imf::StringAttribute(kStraightColour));
  }
  return header;
}

// Straight colour in the file's units becomes premultiplied (or, asked to stay straight, straight)
// colour in units of 1.0.
template <class Sample, class Stored>
void PremultiplyRow(const Sample* samples, Stored* out, size_t count, float full, bool straight) {
  // Float samples are in units of 1.0 already, and v / 1.0f is v: no division to wait for.
  const auto in_units = [full](Sample value) {
    if constexpr (std::is_same_v<Sample, float>) {
      (void)full;
      return value;
    } else {
      return float(value) / full;
    }
  };
  for (size_t i = 0; i < count; i += 4) {
    const float alpha = in_units(samples[i + 3]);
    const float scale = straight ? 1.0f : alpha;
    for (size_t c = 0; c < 3; ++c) out[i + c] = Stored(in_units(samples[i + c]) * scale);
    out[i + 3] = Stored(alpha);
  }
}

template <class Stored>
std::vector<Stored> PremultipliedSamples(RowSource& rows, bool straight) {
  const size_t row_count = size_t(rows.width) * 4;
  std::vector<Stored> samples(row_count * size_t(rows.height));
  const float full = float(FullValueOf(rows.sample));
  for (int32_t y = 0; y < rows.height; ++y) {
    Stored* out = samples.data() + size_t(y) * row_count;
    const void* row = rows.Row(y);
    switch (rows.sample) {
      case SampleType::kU8:
        PremultiplyRow(static_cast<const uint8_t*>(row), out, row_count, full, straight);
        break;
      case SampleType::kU16:
        PremultiplyRow(static_cast<const uint16_t*>(row), out, row_count, full, straight);
        break;
      case SampleType::kF32:
        PremultiplyRow(static_cast<const float*>(row), out, row_count, full, straight);
        break;
    }
  }
  return samples;
}

template <class Sample>
std::vector<uint8_t> EncodeSamples(const std::vector<Sample>& samples, const Imf::Header& header,
                                   Imf::PixelType type) {
  const Imath::Box2i& window = header.dataWindow();
  const size_t x_stride = 4 * sizeof(Sample);
  const size_t y_stride = x_stride * size_t(window.max.x - window.min.x + 1);
  Imf::FrameBuffer frame;
  const char* names[4] = {"R", "G", "B", "A"};
  for (size_t c = 0; c < 4; ++c) {
    frame.insert(names[c], Imf::Slice::Make(type, samples.data() + c, window, x_stride, y_stride));
  }
  MemoryOutput output;
  {
    Imf::OutputFile file(output, header);
    file.setFrameBuffer(frame);
    file.writePixels(window.max.y - window.min.y + 1);
  }
  return std::move(output.stream.bytes);
}

// OpenEXR's pool of threads is started when the first EXR file's pixels are read or written, not
// when the count is set: a render of other files would wait for its threads (one each core) at its
// start.
std::mutex exr_threads_mutex;
int exr_threads_wanted = 0;
bool exr_threads_started = false;

void StartExrThreads() {
  const std::lock_guard lock(exr_threads_mutex);
  if (exr_threads_started) return;
  exr_threads_started = true;
  Imf::setGlobalThreadCount(exr_threads_wanted > 1 ? exr_threads_wanted : 0);
}

}  // namespace

void SetExrThreads(int threads) {
  const std::lock_guard lock(exr_threads_mutex);
  exr_threads_wanted = threads;
  if (exr_threads_started) Imf::setGlobalThreadCount(threads > 1 ? threads : 0);
}

ImageHeader ReadExrHeader(const std::filesystem::path& path, const ReadOptions& options) {
  CheckedFile checked(path);
  CheckSizes(checked.header(), path, options);
  ImageHeader header;
  header.width = int32_t(WidthOf(checked.header().displayWindow()));
  header.height = int32_t(HeightOf(checked.header().displayWindow()));
  header.sample = SampleType::kF32;
  const std::vector<std::string> channels = ChannelNames(checked.header());
  ChooseChannels(channels, options.exr_layer);
  header.channels = Joined(channels);
  return header;
}

Image ReadExr(const std::filesystem::path& path, const ReadOptions& options) {
  CheckedFile checked(path);
  const Imf::Header& header = checked.header();
  const ChannelChoice choice = ChooseChannels(ChannelNames(header), options.exr_layer);
  CheckSizes(header, path, options);
  StartExrThreads();  // only for pixels: a header refused needs none
  Image data = ReadDataWindow(checked, choice);
  if (header.dataWindow() != header.displayWindow()) data = PlaceInDisplay(data, header);
  data.metadata = ExrMetadata(header, choice, checked.parts());
  return data;
}

std::vector<uint8_t> EncodeExr(RowSource& rows, const WriteOptions& options) {
  StartExrThreads();
  if (!options.exr_half) {
    return EncodeSamples(PremultipliedSamples<float>(rows, options.exr_straight_colour),
                         HeaderFor(rows, options, Imf::FLOAT), Imf::FLOAT);
  }
  return EncodeSamples(PremultipliedSamples<Imath::half>(rows, options.exr_straight_colour),
                       HeaderFor(rows, options, Imf::HALF), Imf::HALF);
}

const StillCodec kExrCodec = {
    .format = ImageFormat::kExr,
    .name = "EXR",
    .extensions = {".exr"},
    .read_header = ReadExrHeader,
    .read = ReadExr,
    .encode = EncodeExr,
    .holds_display_window = true,
    .holds_exr_attributes = true,
};

}  // namespace imageio::detail
