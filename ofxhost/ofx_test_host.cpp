/*
 * Drives an OpenFX image-effect bundle inside a test process. Bundle loads the binary and finds
 * its first plug-in; Host hands it a record whose fetchSuite leads to the suite tables below, then
 * sends the load and describe actions, during which the bundle's suite calls fill the descriptor.
 * An Instance copies that descriptor, and its renders pass images made from Pixels through the
 * render action and copy the result back. Suite functions have no host argument, so they reach the
 * current Host through g_host and the images of the running call through t_context. Load must come
 * before the other Host actions, and Describe before an Instance is built from the descriptor.
 */
#include "ofx_test_host.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ofx_test {
namespace {

// The one host the suites answer for; tests run one host at a time.
Host* g_host = nullptr;

// An image as the bundle sees it: a property set whose data pointer leads into storage. The set
// holds a raw address, so storage must not be resized once MakeImage has published it.
struct Image : PropertySet {
  std::vector<uint8_t> storage;
  int width = 0;
  int height = 0;
  // Bytes of one RGBA pixel, padding excluded; row_length is the full distance between stored
  // rows, padding included, and is never negative for a top-down image. The sign appears just in
  // the published row bytes.
  size_t pixel_bytes = 0;
  size_t row_length = 0;
  ImageLayout layout;
  // Where OpenFX row r (0 at the bottom) starts.
  uint8_t* RowUp(int r) {
    // With height 3 and top_down set, row 0 is stored row 2 and row 2 is stored row 0; otherwise
    // the numbers agree.
    const int stored = layout.top_down ? height - 1 - r : r;
    return storage.data() + size_t(stored) * row_length;
  }
};

// What a render (or a regions-of-interest call) on this thread shows the bundle.
struct RenderContext {
  // Both images are borrowed from the caller that set up the context. A null one makes
  // ClipGetImage answer kOfxStatFailed, which is how a regions-of-interest call offers no output.
  Image* source = nullptr;
  Image* output = nullptr;
  double scale = 1.0;  // the images' render scale, whatever the render's arguments say
  // ClipGetImage and ClipReleaseImage do nothing but count here; Run compares the totals after the
  // render to find images the bundle did not give back.
  int source_gets = 0;
  int output_gets = 0;
  int releases = 0;
};
// Null outside a render or regions-of-interest call. Being thread-local, it lets several threads
// render at once with their own images, but it also means that a clip image asked for from a
// thread the bundle started itself is refused.
thread_local RenderContext* t_context = nullptr;

// Copies packed pixels into a buffer with the requested row order and padding, then publishes the
// properties that describe it. Names in withheld are left out of the set, so the bundle meets a
// host that lacks them. The caller owns the image and must keep it alive for as long as the bundle
// may use its handle.
std::unique_ptr<Image> MakeImage(const Pixels& pixels, const ImageLayout& layout,
                                 const std::set<std::string>& withheld,
                                 const std::string& premultiplication) {
  auto image = std::make_unique<Image>();
  image->width = pixels.width;
  image->height = pixels.height;
  image->layout = layout;
  image->pixel_bytes = 4 * SampleBytes(pixels.sample);
  // Four U8 samples make a 4-byte pixel, so a width of 2 with 8 bytes of padding gives rows 16
  // bytes apart, of which 8 carry pixels.
  image->row_length = size_t(pixels.width) * image->pixel_bytes + size_t(layout.row_padding);
  // The fill makes padding recognisable instead of zero. Counting at least one row keeps a row of
  // storage even when the height is 0.
  image->storage.assign(image->row_length * size_t(std::max(pixels.height, 1)), 0xA5);
  const size_t packed = size_t(pixels.width) * image->pixel_bytes;
  // Pixels hold their top row first while r counts from the bottom, hence the flipped source row.
  // The packed test skips the copy for zero-width images, whose buffers may have no data to point
  // at.
  for (int r = 0; packed > 0 && r < pixels.height; ++r) {
    std::memcpy(image->RowUp(r), pixels.bytes.data() + size_t(pixels.height - 1 - r) * packed,
                packed);
  }
  // The published data pointer is the bottom row, so a top-down image needs a negative step: with
  // 16-byte rows, row 1 lies 16 bytes before row 0.
  const auto row_bytes = int(image->row_length);
  // An empty image comes without pixels, as some hosts give it.
  uint8_t* data = pixels.width > 0 && pixels.height > 0 ? image->RowUp(0) : nullptr;
  // Takes the setter as a callback so that a withheld name leaves no trace in the set, rather than
  // an empty property.
  const auto set = [&](const char* name, auto apply) {
    if (!withheld.count(name)) apply(name);
  };
  set(kOfxImagePropData, [&](const char* n) { image->SetPointer(n, data); });
  set(kOfxImagePropBounds, [&](const char* n) {
    // The upper bounds are exclusive: an origin of 10 and a width of 100 give x from 10 to 110.
    image->SetInts(n, {layout.x1, layout.y1, layout.x1 + pixels.width, layout.y1 + pixels.height});
  });
  set(kOfxImagePropRowBytes,
      [&](const char* n) { image->SetInts(n, {layout.top_down ? -row_bytes : row_bytes}); });
  set(kOfxImageEffectPropPixelDepth,
      [&](const char* n) { image->SetStrings(n, {DepthName(pixels.sample)}); });
  set(kOfxImageEffectPropComponents,
      [&](const char* n) { image->SetStrings(n, {kOfxImageComponentRGBA}); });
  set(kOfxImagePropPixelAspectRatio,
      [&](const char* n) { image->SetDoubles(n, {layout.pixel_aspect}); });
  // Set directly, not through the withheld filter, so this property is present whatever the
  // options withhold.
  image->SetStrings(kOfxImageEffectPropPreMultiplication, {premultiplication});
  return image;
}

// The reverse of the copy in MakeImage: bottom-up image rows go back to top-first packed rows, and
// padding is skipped. Pixels must already have the image's width, height and sample type, since
// nothing is resized here.
void ReadBack(Image& image, Pixels& pixels) {
  const size_t packed = size_t(pixels.width) * image.pixel_bytes;
  for (int r = 0; packed > 0 && r < pixels.height; ++r) {
    std::memcpy(pixels.bytes.data() + size_t(pixels.height - 1 - r) * packed, image.RowUp(r),
                packed);
  }
}

// ---- property suite ----

// A strict host refuses what the reference does not publish, and says so: a refusal alone would
// pass unnoticed, since plug-ins rightly carry on when a host lacks a property.
OfxStatus Unknown(const char* name, const char* what) {
  // The status goes back even without a live host; just the report needs one.
  if (g_host)
    g_host->AddMessage(std::string("test host: the bundle ") + what + " " + name +
                       ", which the reference does not publish");
  return kOfxStatErrUnknown;
}

// Tests a string against the values published for its property. A null value is looked up as an
// empty string and reported as (null).
OfxStatus CheckValue(const char* name, const char* value) {
  if (IsPublishedValue(name, value ? value : "")) return kOfxStatOK;
  if (g_host)
    g_host->AddMessage(std::string("test host: the bundle set ") + name + " to " +
                       (value ? value : "(null)") + ", not one of its published values");
  return kOfxStatErrValue;
}

// Shared body of the single-value setters. Every check runs before the set is locked or touched,
// so a refused call leaves neither a new property nor a changed one. An accepted call creates the
// property if needed and grows it to reach the index.
template <class T>
OfxStatus SetValue(OfxPropertySetHandle handle, const char* name, int index, T value) {
  if (!handle || !name) return kOfxStatErrBadHandle;
  if (index < 0) return kOfxStatErrBadIndex;
  if (!IsKnownProperty(name)) return Unknown(name, "set");
  if constexpr (std::is_same_v<T, const char*>) {
    if (const OfxStatus valid = CheckValue(name, value); valid != kOfxStatOK) return valid;
  }
  PropertySet& set = *PropertySet::Of(handle);
  std::lock_guard lock(set.mutex);
  // Creates the property on first use. Writing a different type than before switches the type, and
  // Dimension then counts the vector of the new type.
  Property& p = set.props[name];
  const auto i = size_t(index);
  if constexpr (std::is_same_v<T, int>) {
    p.type = Property::Type::kInt;
    // Gaps are filled with zeros: setting index 2 of an empty property to 7 gives 0, 0, 7. The
    // other types grow the same way, with empty strings or null pointers in the gaps.
    if (p.ints.size() <= i) p.ints.resize(i + 1);
    p.ints[i] = value;
  } else if constexpr (std::is_same_v<T, double>) {
    p.type = Property::Type::kDouble;
    if (p.doubles.size() <= i) p.doubles.resize(i + 1);
    p.doubles[i] = value;
  } else if constexpr (std::is_same_v<T, const char*>) {
    p.type = Property::Type::kString;
    if (p.strings.size() <= i) p.strings.resize(i + 1);
    p.strings[i] = value ? value : "";
  } else {
    p.type = Property::Type::kPointer;
    if (p.pointers.size() <= i) p.pointers.resize(i + 1);
    p.pointers[i] = value;
  }
  return kOfxStatOK;
}

// Shared body of the single-value getters. An unpublished name is reported to the host, while a
// published one that is merely absent from this set gets the same status without a message,
// because asking for it is legitimate.
template <class T>
OfxStatus GetValue(OfxPropertySetHandle handle, const char* name, int index, T* value) {
  if (!handle || !name || !value) return kOfxStatErrBadHandle;
  if (!IsKnownProperty(name)) return Unknown(name, "asked for");
  PropertySet& set = *PropertySet::Of(handle);
  std::lock_guard lock(set.mutex);
  const auto found = set.props.find(name);
  if (found == set.props.end()) return kOfxStatErrUnknown;
  Property& p = found->second;
  // The index is checked against the stored type's count first, so the type branches below can
  // index without a check of their own.
  if (index < 0 || index >= p.Dimension()) return kOfxStatErrBadIndex;
  const auto i = size_t(index);
  if constexpr (std::is_same_v<T, int>) {
    if (p.type != Property::Type::kInt) return kOfxStatErrValue;
    *value = p.ints[i];
  } else if constexpr (std::is_same_v<T, double>) {
    // An integer property may be read as a double, which loses nothing. The other direction is
    // refused with kOfxStatErrValue.
    if (p.type == Property::Type::kInt) {
      *value = p.ints[i];
      return kOfxStatOK;
    }
    if (p.type != Property::Type::kDouble) return kOfxStatErrValue;
    *value = p.doubles[i];
  } else if constexpr (std::is_same_v<T, char*>) {
    // The caller gets a pointer into the stored string, not a copy. It must not free it, and it
    // stays good only until that property is changed or its set goes away.
    if (p.type != Property::Type::kString) return kOfxStatErrValue;
    *value = p.strings[i].data();
  } else {
    if (p.type != Property::Type::kPointer) return kOfxStatErrValue;
    *value = p.pointers[i];
  }
  return kOfxStatOK;
}

OfxStatus PropSetPointer(OfxPropertySetHandle h, const char* n, int i, void* v) {
  return SetValue<void*>(h, n, i, v);
}
OfxStatus PropSetString(OfxPropertySetHandle h, const char* n, int i, const char* v) {
  return SetValue<const char*>(h, n, i, v);
}
OfxStatus PropSetDouble(OfxPropertySetHandle h, const char* n, int i, double v) {
  return SetValue<double>(h, n, i, v);
}
OfxStatus PropSetInt(OfxPropertySetHandle h, const char* n, int i, int v) {
  return SetValue<int>(h, n, i, v);
}
// The N setters go through the single setter one index at a time and stop at the first refusal, so
// earlier elements stay written. They do not shrink a property: writing 2 values over 4 leaves the
// last 2 in place. A count of 0 succeeds without looking at the name or handle.
OfxStatus PropSetPointerN(OfxPropertySetHandle h, const char* n, int count, void* const* v) {
  for (int i = 0; i < count; ++i)
    if (OfxStatus s = PropSetPointer(h, n, i, v[i]); s != kOfxStatOK) return s;
  return kOfxStatOK;
}
OfxStatus PropSetStringN(OfxPropertySetHandle h, const char* n, int count, const char* const* v) {
  for (int i = 0; i < count; ++i)
    if (OfxStatus s = PropSetString(h, n, i, v[i]); s != kOfxStatOK) return s;
  return kOfxStatOK;
}
OfxStatus PropSetDoubleN(OfxPropertySetHandle h, const char* n, int count, const double* v) {
  for (int i = 0; i < count; ++i)
    if (OfxStatus s = PropSetDouble(h, n, i, v[i]); s != kOfxStatOK) return s;
  return kOfxStatOK;
}
OfxStatus PropSetIntN(OfxPropertySetHandle h, const char* n, int count, const int* v) {
  for (int i = 0; i < count; ++i)
    if (OfxStatus s = PropSetInt(h, n, i, v[i]); s != kOfxStatOK) return s;
  return kOfxStatOK;
}
OfxStatus PropGetPointer(OfxPropertySetHandle h, const char* n, int i, void** v) {
  return GetValue<void*>(h, n, i, v);
}
OfxStatus PropGetString(OfxPropertySetHandle h, const char* n, int i, char** v) {
  return GetValue<char*>(h, n, i, v);
}
OfxStatus PropGetDouble(OfxPropertySetHandle h, const char* n, int i, double* v) {
  return GetValue<double>(h, n, i, v);
}
OfxStatus PropGetInt(OfxPropertySetHandle h, const char* n, int i, int* v) {
  return GetValue<int>(h, n, i, v);
}
// The N getters also stop at the first failure, leaving the earlier entries of v filled. Asking
// for more values than the property holds therefore ends in kOfxStatErrBadIndex after the existing
// ones were delivered.
OfxStatus PropGetPointerN(OfxPropertySetHandle h, const char* n, int count, void** v) {
  for (int i = 0; i < count; ++i)
    if (OfxStatus s = PropGetPointer(h, n, i, &v[i]); s != kOfxStatOK) return s;
  return kOfxStatOK;
}
OfxStatus PropGetStringN(OfxPropertySetHandle h, const char* n, int count, char** v) {
  for (int i = 0; i < count; ++i)
    if (OfxStatus s = PropGetString(h, n, i, &v[i]); s != kOfxStatOK) return s;
  return kOfxStatOK;
}
OfxStatus PropGetDoubleN(OfxPropertySetHandle h, const char* n, int count, double* v) {
  for (int i = 0; i < count; ++i)
    if (OfxStatus s = PropGetDouble(h, n, i, &v[i]); s != kOfxStatOK) return s;
  return kOfxStatOK;
}
OfxStatus PropGetIntN(OfxPropertySetHandle h, const char* n, int count, int* v) {
  for (int i = 0; i < count; ++i)
    if (OfxStatus s = PropGetInt(h, n, i, &v[i]); s != kOfxStatOK) return s;
  return kOfxStatOK;
}
OfxStatus PropReset(OfxPropertySetHandle, const char*) { return kOfxStatErrUnsupported; }
// Gives the number of values under the current type. As in GetValue, an absent property is an
// error and not a dimension of 0.
OfxStatus PropGetDimension(OfxPropertySetHandle h, const char* n, int* count) {
  if (!h || !n || !count) return kOfxStatErrBadHandle;
  if (!IsKnownProperty(n)) return Unknown(n, "asked for the dimension of");
  PropertySet& set = *PropertySet::Of(h);
  std::lock_guard lock(set.mutex);
  const auto found = set.props.find(n);
  if (found == set.props.end()) return kOfxStatErrUnknown;
  *count = found->second.Dimension();
  return kOfxStatOK;
}

// The entries are matched to the suite's members by position, so their order must follow the
// struct. Neighbours with the same signature could be swapped without the compiler noticing.
const OfxPropertySuiteV1 kPropertySuite = {
    PropSetPointer, PropSetString,  PropSetDouble,   PropSetInt,     PropSetPointerN,
    PropSetStringN, PropSetDoubleN, PropSetIntN,     PropGetPointer, PropGetString,
    PropGetDouble,  PropGetInt,     PropGetPointerN, PropGetStringN, PropGetDoubleN,
    PropGetIntN,    PropReset,      PropGetDimension};

// ---- image effect suite ----

Effect* EffectOf(OfxImageEffectHandle h) { return reinterpret_cast<Effect*>(h); }
// An effect, clip or parameter handle is the object's own address in disguise. It must be made
// from a pointer to that same type, and it dies with the object.
Clip* ClipOf(OfxImageClipHandle h) { return reinterpret_cast<Clip*>(h); }

OfxStatus GetPropertySet(OfxImageEffectHandle effect, OfxPropertySetHandle* props) {
  if (!effect || !props) return kOfxStatErrBadHandle;
  *props = EffectOf(effect)->handle();
  return kOfxStatOK;
}
// The parameter set is a member of the effect, so this handle lives exactly as long as the effect
// does.
OfxStatus GetParamSet(OfxImageEffectHandle effect, OfxParamSetHandle* params) {
  if (!effect || !params) return kOfxStatErrBadHandle;
  *params = reinterpret_cast<OfxParamSetHandle>(&EffectOf(effect)->params);
  return kOfxStatOK;
}
// Defining a name again returns the existing clip with its properties kept, so describing the same
// effect twice is harmless for clips.
OfxStatus ClipDefine(OfxImageEffectHandle effect, const char* name, OfxPropertySetHandle* props) {
  if (!effect || !name) return kOfxStatErrBadHandle;
  auto& clip = EffectOf(effect)->clips[name];
  if (!clip) {
    clip = std::make_unique<Clip>();
    clip->name = name;
  }
  if (props) *props = clip->handle();
  return kOfxStatOK;
}
OfxStatus ClipGetHandle(OfxImageEffectHandle effect, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* props) {
  if (!effect || !name || !clip) return kOfxStatErrBadHandle;
  const auto found = EffectOf(effect)->clips.find(name);
  if (found == EffectOf(effect)->clips.end()) return kOfxStatErrUnknown;
  *clip = reinterpret_cast<OfxImageClipHandle>(found->second.get());
  if (props) *props = found->second->handle();
  return kOfxStatOK;
}
OfxStatus ClipGetPropertySet(OfxImageClipHandle clip, OfxPropertySetHandle* props) {
  if (!clip || !props) return kOfxStatErrBadHandle;
  *props = ClipOf(clip)->handle();
  return kOfxStatOK;
}
// Hands out the image prepared for this call. Time and region are ignored: the bundle gets the
// whole image whatever part it asks for.
OfxStatus ClipGetImage(OfxImageClipHandle clip, OfxTime, const OfxRectD*,
                       OfxPropertySetHandle* image) {
  if (!clip || !image || !t_context) return kOfxStatErrBadHandle;
  // Any clip that does not bear the simple source name is treated as the output.
  const bool source = ClipOf(clip)->name == kOfxImageEffectSimpleSourceClipName;
  Image* held = source ? t_context->source : t_context->output;
  if (!held) return kOfxStatFailed;
  (source ? t_context->source_gets : t_context->output_gets)++;
  *image = held->handle();
  return kOfxStatOK;
}
// Counts the release without freeing anything, since the images belong to whoever set up the
// context. The handle is not matched against those given out; just the totals are compared.
OfxStatus ClipReleaseImage(OfxPropertySetHandle image) {
  if (!image || !t_context) return kOfxStatErrBadHandle;
  ++t_context->releases;
  return kOfxStatOK;
}
OfxStatus ClipGetRegionOfDefinition(OfxImageClipHandle clip, OfxTime, OfxRectD* bounds) {
  if (!clip || !bounds || !t_context || !t_context->source) return kOfxStatErrBadHandle;
  // In canonical coordinates: the images' pixels at full resolution, x stretched by the aspect.
  const Image& source = *t_context->source;
  // Undoes the render scale and applies the aspect. At scale 0.5 and aspect 2.0, x is multiplied
  // by 4 and y by 2, so a 100 by 50 source at the origin covers 400 by 100 canonical units.
  const double x = source.layout.pixel_aspect / t_context->scale, y = 1.0 / t_context->scale;
  *bounds = OfxRectD{source.layout.x1 * x, source.layout.y1 * y,
                     (source.layout.x1 + source.width) * x, (source.layout.y1 + source.height) * y};
  return kOfxStatOK;
}
// Polled by the bundle during a render. The flag is read atomically, so a test can raise it from
// another thread; a null effect counts as not aborted.
int Abort(OfxImageEffectHandle effect) { return effect && EffectOf(effect)->abort.load() ? 1 : 0; }
// Host-managed image memory is refused throughout, so a bundle has to bring its own buffers.
OfxStatus ImageMemoryAlloc(OfxImageEffectHandle, size_t, OfxImageMemoryHandle*) {
  return kOfxStatErrUnsupported;
}
OfxStatus ImageMemoryOther(OfxImageMemoryHandle) { return kOfxStatErrUnsupported; }
OfxStatus ImageMemoryLock(OfxImageMemoryHandle, void**) { return kOfxStatErrUnsupported; }

// Filled by position. ImageMemoryOther appears twice because the free and unlock entries have the
// same signature and the same answer.
const OfxImageEffectSuiteV1 kImageEffectSuite = {GetPropertySet,
                                                 GetParamSet,
                                                 ClipDefine,
                                                 ClipGetHandle,
                                                 ClipGetPropertySet,
                                                 ClipGetImage,
                                                 ClipReleaseImage,
                                                 ClipGetRegionOfDefinition,
                                                 Abort,
                                                 ImageMemoryAlloc,
                                                 ImageMemoryOther,
                                                 ImageMemoryLock,
                                                 ImageMemoryOther};

// ---- parameter suite ----

ParamSet* ParamSetOf(OfxParamSetHandle h) { return reinterpret_cast<ParamSet*>(h); }
Param* ParamOf(OfxParamHandle h) { return reinterpret_cast<Param*>(h); }

// Adds a parameter to the descriptor. The type is checked first so that a refused definition does
// not leave an empty entry in the map.
OfxStatus ParamDefine(OfxParamSetHandle set, const char* type, const char* name,
                      OfxPropertySetHandle* props) {
  if (!set || !type || !name) return kOfxStatErrBadHandle;
  if (!IsParamType(type)) {
    if (g_host)
      g_host->AddMessage(std::string("test host: the bundle defined ") + name + " of type " + type +
                         ", which this host does not offer");
    return kOfxStatErrUnsupported;
  }
  auto& param = ParamSetOf(set)->params[name];
  // Unlike clips, a parameter name can be defined once per set; a second attempt leaves the first
  // definition untouched.
  if (param) return kOfxStatErrExists;
  param = std::make_unique<Param>();
  param->type = type;
  param->name = name;
  // The order list records the sequence of definitions, and Instance walks it to copy the
  // parameters, so map and list must hold the same names.
  ParamSetOf(set)->order.push_back(name);
  if (props) *props = param->handle();
  return kOfxStatOK;
}
OfxStatus ParamGetHandle(OfxParamSetHandle set, const char* name, OfxParamHandle* param,
                         OfxPropertySetHandle* props) {
  if (!set || !name || !param) return kOfxStatErrBadHandle;
  const auto found = ParamSetOf(set)->params.find(name);
  if (found == ParamSetOf(set)->params.end()) return kOfxStatErrUnknown;
  *param = reinterpret_cast<OfxParamHandle>(found->second.get());
  if (props) *props = found->second->handle();
  return kOfxStatOK;
}
OfxStatus ParamSetGetPropertySet(OfxParamSetHandle set, OfxPropertySetHandle* props) {
  if (!set || !props) return kOfxStatErrBadHandle;
  *props = ParamSetOf(set)->handle();
  return kOfxStatOK;
}
OfxStatus ParamGetPropertySet(OfxParamHandle param, OfxPropertySetHandle* props) {
  if (!param || !props) return kOfxStatErrBadHandle;
  *props = ParamOf(param)->handle();
  return kOfxStatOK;
}
// Writes one value through the next variadic pointer. Types other than double are taken to be
// int-sized, so the caller must pass an int pointer for them. Rounding is to nearest with halves
// away from zero: 2.5 becomes 3 and -2.5 becomes -3.
OfxStatus WriteValue(const Param& param, double value, va_list args) {
  if (param.type == kOfxParamTypeDouble) {
    *va_arg(args, double*) = value;
  } else {
    *va_arg(args, int*) = int(std::lround(value));
  }
  return kOfxStatOK;
}
// Has no time to go by, so an animated parameter gives its value at time 0. Such a read is neither
// counted in reads nor affected by refuse_reads.
OfxStatus ParamGetValue(OfxParamHandle param, ...) {
  if (!param) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, param);
  const OfxStatus status = WriteValue(*ParamOf(param), ParamOf(param)->At(0.0), args);
  va_end(args);
  return status;
}
OfxStatus ParamGetValueAtTime(OfxParamHandle param, OfxTime time, ...) {
  if (!param) return kOfxStatErrBadHandle;
  // Counted before the refusal below, so a refused read shows up in the count too.
  ++ParamOf(param)->reads;
  if (ParamOf(param)->refuse_reads) return kOfxStatErrUnknown;
  va_list args;
  va_start(args, time);
  const OfxStatus status = WriteValue(*ParamOf(param), ParamOf(param)->At(time), args);
  va_end(args);
  return status;
}
OfxStatus ParamUnsupportedAt(OfxParamHandle, OfxTime, ...) { return kOfxStatErrUnsupported; }
OfxStatus ParamGetIntegral(OfxParamHandle, OfxTime, OfxTime, ...) { return kOfxStatErrUnsupported; }
OfxStatus ParamGetNumKeys(OfxParamHandle param, unsigned int* keys) {
  if (!param || !keys) return kOfxStatErrBadHandle;
  *keys = unsigned(ParamOf(param)->keys.size());
  return kOfxStatOK;
}
// SetKeys stores the keys sorted, so nth follows time. With keys at 0, 10 and 20, nth 1 gives 10
// and nth 3 gives kOfxStatErrBadIndex.
OfxStatus ParamGetKeyTime(OfxParamHandle param, unsigned int nth, OfxTime* time) {
  if (!param || !time) return kOfxStatErrBadHandle;
  if (nth >= ParamOf(param)->keys.size()) return kOfxStatErrBadIndex;
  *time = ParamOf(param)->keys[nth].first;
  return kOfxStatOK;
}
OfxStatus ParamGetKeyIndex(OfxParamHandle, OfxTime, int, int*) { return kOfxStatErrUnsupported; }
OfxStatus ParamDeleteKey(OfxParamHandle, OfxTime) { return kOfxStatErrUnsupported; }
OfxStatus ParamDeleteAllKeys(OfxParamHandle) { return kOfxStatErrUnsupported; }
OfxStatus ParamCopy(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*) {
  return kOfxStatErrUnsupported;
}
// Edit brackets are accepted without effect; a write between them is still reported and refused.
OfxStatus ParamEditBegin(OfxParamSetHandle, const char*) { return kOfxStatOK; }
OfxStatus ParamEditEnd(OfxParamSetHandle) { return kOfxStatOK; }

// The bundle never writes a parameter (Flame echoes writes back as instance-changed, and a write
// from create-instance is a change the user did not make): a write is reported.
OfxStatus ParamWrite(OfxParamHandle param, ...) {
  if (g_host)
    g_host->AddMessage("test host: the bundle wrote parameter " +
                       (param ? ParamOf(param)->name : std::string("(null)")));
  return kOfxStatErrUnsupported;
}
OfxStatus ParamWriteAt(OfxParamHandle param, OfxTime, ...) {
  if (g_host)
    g_host->AddMessage("test host: the bundle wrote parameter " +
                       (param ? ParamOf(param)->name : std::string("(null)")) + " at a time");
  return kOfxStatErrUnsupported;
}

const OfxParameterSuiteV1 kParameterSuite = {
    ParamDefine,      ParamGetHandle,      ParamSetGetPropertySet, ParamGetPropertySet,
    ParamGetValue,    ParamGetValueAtTime, ParamUnsupportedAt,     ParamGetIntegral,
    ParamWrite,       ParamWriteAt,        ParamGetNumKeys,        ParamGetKeyTime,
    ParamGetKeyIndex, ParamDeleteKey,      ParamDeleteAllKeys,     ParamCopy,
    ParamEditBegin,   ParamEditEnd};

// ---- message suite ----

OfxStatus Message(void*, const char* type, const char*, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Bounded by the buffer: text beyond 1023 characters is cut off, and the result is still
  // terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (!g_host) return kOfxStatOK;
  if (!type || !IsMessageType(type)) {
    g_host->AddMessage(std::string("test host: a message of unknown type ") +
                       (type ? type : "(null)"));
    return kOfxStatErrValue;
  }
  g_host->AddMessage(std::string(type) + ": " + text);
  return kOfxStatOK;
}

const OfxMessageSuiteV1 kMessageSuite = {Message};

// The bundle's way to every suite. A null result means that the suite is not offered, either
// because the name or version is unknown, because the options withhold it, or because no host is
// alive. The tables are constants, so their addresses stay valid after the call.
const void* FetchSuite(OfxPropertySetHandle, const char* name, int version) {
  if (!g_host || !name || version != 1 || g_host->options().withheld_suites.count(name))
    return nullptr;
  const std::string suite = name;
  if (suite == kOfxPropertySuite) return &kPropertySuite;
  if (suite == kOfxImageEffectSuite) return &kImageEffectSuite;
  if (suite == kOfxParameterSuite) return &kParameterSuite;
  if (suite == kOfxMessageSuite) return &kMessageSuite;
  return nullptr;
}

// Copies the property map alone, leaving the target's mutex and its other members as they are. No
// lock is taken, so neither set may be in use by another thread.
void CopyProps(const PropertySet& from, PropertySet& to) { to.props = from.props; }

}  // namespace

// Counts the vector that belongs to the current type; the other vectors may hold leftovers from an
// earlier type and are ignored.
int Property::Dimension() const {
  switch (type) {
    case Type::kInt:
      return int(ints.size());
    case Type::kDouble:
      return int(doubles.size());
    case Type::kString:
      return int(strings.size());
    case Type::kPointer:
      break;
  }
  return int(pointers.size());
}

// The host-side setters replace the whole property, where the suite's setters change one index.
// Starting from a fresh Property drops values of any former type and any surplus elements. They do
// not take the mutex, so the bundle must not be using the set meanwhile.
void PropertySet::SetInts(const std::string& name, std::vector<int> values) {
  Property& p = props[name];
  p = Property{};
  p.type = Property::Type::kInt;
  p.ints = std::move(values);
}
void PropertySet::SetDoubles(const std::string& name, std::vector<double> values) {
  Property& p = props[name];
  p = Property{};
  p.type = Property::Type::kDouble;
  p.doubles = std::move(values);
}
void PropertySet::SetStrings(const std::string& name, std::vector<std::string> values) {
  Property& p = props[name];
  p = Property{};
  p.type = Property::Type::kString;
  p.strings = std::move(values);
}
void PropertySet::SetPointer(const std::string& name, void* value) {
  Property& p = props[name];
  p = Property{};
  p.type = Property::Type::kPointer;
  p.pointers = {value};
}
// Returns null for an absent property. The pointer leads into the set and must not outlive it.
const Property* PropertySet::Find(const std::string& name) const {
  const auto found = props.find(name);
  return found == props.end() ? nullptr : &found->second;
}

// Bytes per single channel: 1 for U8, 4 for F32, and 2 for both 16-bit kinds.
size_t SampleBytes(Sample sample) {
  return sample == Sample::kU8 ? 1 : sample == Sample::kF32 ? 4 : 2;
}

const char* DepthName(Sample sample) {
  switch (sample) {
    case Sample::kU16:
      return kOfxBitDepthShort;
    case Sample::kF32:
      return kOfxBitDepthFloat;
    case Sample::kF16:
      return kOfxBitDepthHalf;
    case Sample::kU8:
      break;
  }
  return kOfxBitDepthByte;
}

// Reads one channel as a double, with integer samples scaled so that their maximum becomes 1.0.
// The index counts samples, not pixels or bytes: the alpha of pixel p is sample 4 * p + 3. Float
// values pass through unclamped.
double UnitSample(const Pixels& pixels, size_t index) {
  switch (pixels.sample) {
    case Sample::kU8:
      return pixels.bytes[index] / 255.0;
    case Sample::kU16: {
      uint16_t v;
      // Copied out because the byte buffer promises no alignment for wider types.
      std::memcpy(&v, pixels.bytes.data() + 2 * index, 2);
      return v / 65535.0;
    }
    case Sample::kF32: {
      float v;
      std::memcpy(&v, pixels.bytes.data() + 4 * index, 4);
      return v;
    }
    case Sample::kF16:
      break;
  }
  return 0.0;  // half floats are not composited here
}

// Shows RGBA output over a plain background and returns three doubles per pixel in the order of
// the input. Any state other than premultiplied is treated as unpremultiplied.
std::vector<double> CompositeOver(const Pixels& output, const std::string& premultiplication,
                                  const std::array<double, 3>& background) {
  const bool premultiplied = premultiplication == kOfxImagePreMultiplied;
  const size_t count = size_t(output.width) * size_t(output.height);
  std::vector<double> shown(3 * count);
  for (size_t p = 0; p < count; ++p) {
    // Alpha is clamped so that the background's weight stays between 0 and 1; colour is not, so
    // float values above 1 survive.
    const double alpha = std::clamp(UnitSample(output, 4 * p + 3), 0.0, 1.0);
    for (size_t c = 0; c < 3; ++c) {
      const double colour = UnitSample(output, 4 * p + c);
      // Unpremultiplied 0.8 at alpha 0.5 over 0.2 gives 0.8 * 0.5 + 0.2 * 0.5 = 0.5. The
      // premultiplied form of that colour is 0.4, and 0.4 + 0.1 gives the same 0.5.
      shown[3 * p + c] = (premultiplied ? colour : colour * alpha) + background[c] * (1 - alpha);
    }
  }
  return shown;
}

// The same arithmetic as the stand-in host's keyframes, so both give the same values.
double Param::At(double time) const {
  if (keys.empty()) return value;
  // Before the first key and after the last the end values hold. These two returns also guarantee
  // that the search below stops at a key later than time, and that a single key never reaches it.
  if (time <= keys.front().first) return keys.front().second;
  if (time >= keys.back().first) return keys.back().second;
  size_t next = 1;
  while (keys[next].first <= time) ++next;
  // With keys (0, 1) and (10, 6), time 4 gives 1 + 5 * 0.4 = 3. Since b is strictly later than
  // time and a is not, the divisor cannot be zero, even when several keys share a time.
  const auto& a = keys[next - 1];
  const auto& b = keys[next];
  return a.second + (b.second - a.second) * ((time - a.first) / (b.first - a.first));
}

// Loads the binary inside the bundle directory and takes its first plug-in. Failure is told
// through the error text and not by an exception, so callers must look at it before using the
// plug-in.
Bundle::Bundle(const std::string& bundle_path, std::string& error) {
  const std::filesystem::path bundle(bundle_path);
  std::string stem = bundle.filename().string();
  // A bundle named Foo.ofx.bundle holds Foo.ofx below its platform directory. A name without that
  // suffix is used whole.
  stem = stem.substr(0, stem.find(".ofx.bundle"));
#if defined(_WIN32)
  const std::filesystem::path binary = bundle / "Contents" / "Win64" / (stem + ".ofx");
  HMODULE module = LoadLibraryW(binary.wstring().c_str());
  library_ = module;
  const auto symbol = [&](const char* name) {
    return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
  };
#else
  const std::filesystem::path binary = bundle / "Contents" / "Linux-x86-64" / (stem + ".ofx");
  // RTLD_NOW resolves functions while loading, so a missing one fails here rather than in the
  // middle of a render; RTLD_LOCAL keeps the bundle's symbols from serving other libraries.
  library_ = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto symbol = [&](const char* name) { return library_ ? dlsym(library_, name) : nullptr; };
#endif
  if (!library_) {
    error = "cannot load " + binary.string();
    return;
  }
  auto* count = reinterpret_cast<int (*)()>(symbol("OfxGetNumberOfPlugins"));
  auto* get = reinterpret_cast<OfxPlugin* (*)(int)>(symbol("OfxGetPlugin"));
  if (!count || !get) {
    error = binary.string() + " lacks OfxGetNumberOfPlugins or OfxGetPlugin";
    return;
  }
  count_ = count();
  // Later plug-ins in the same binary are counted but not fetched.
  plugin_ = count_ > 0 ? get(0) : nullptr;
  if (!plugin_) error = binary.string() + " gives no plug-in";
}

// Unloading takes the plug-in's code and its OfxPlugin record away, so Hosts and Instances that
// still call into it have to be gone first.
Bundle::~Bundle() {
#if defined(_WIN32)
  if (library_) FreeLibrary(static_cast<HMODULE>(library_));
#else
  if (library_) dlclose(library_);
#endif
}

// Registers itself as the current host and fills the record the bundle will receive. The record
// points at this object's own property set and is later passed on by address, so the Host must
// stay where it is while the bundle uses it.
Host::Host(HostOptions options) : options_(std::move(options)) {
  g_host = this;
  record_.host = host_props_.handle();
  record_.fetchSuite = FetchSuite;
  host_props_.SetStrings(kOfxPropName, {"org.spumora.testhost"});
  host_props_.SetStrings(kOfxPropLabel, {"Spumora test host"});
}

Host::~Host() { g_host = nullptr; }

// The single gate through which actions reach the bundle. Absent argument sets become null
// handles. It needs plugin_, which Load sets.
OfxStatus Host::Call(const char* action, const void* handle, PropertySet* in_args,
                     PropertySet* out_args) {
  return plugin_->mainEntry(action, handle, in_args ? in_args->handle() : nullptr,
                            out_args ? out_args->handle() : nullptr);
}

OfxStatus Host::Load(OfxPlugin* plugin) {
  plugin_ = plugin;
  // The bundle must have the host record before the load action, because fetching suites while
  // loading goes through it.
  plugin_->setHost(&record_);
  return Call(kOfxActionLoad, nullptr, nullptr, nullptr);
}

// Fills descriptor_, first in general and then for the filter context, the one context used here.
// The first status other than kOfxStatOK ends the sequence, so kOfxStatReplyDefault counts as a
// stop too.
OfxStatus Host::Describe() {
  const OfxStatus described = Call(kOfxActionDescribe, &descriptor_, nullptr, nullptr);
  if (described != kOfxStatOK) return described;
  PropertySet in;
  in.SetStrings(kOfxImageEffectPropContext, {kOfxImageEffectContextFilter});
  return Call(kOfxImageEffectActionDescribeInContext, &descriptor_, &in, nullptr);
}

// Repeats load and describe on a bundle that already went through them. The work goes into a local
// Effect, so descriptor_ and the instances copied from it are not disturbed.
OfxStatus Host::LoadAndDescribeAgain() {
  plugin_->setHost(&record_);
  OfxStatus status = Call(kOfxActionLoad, nullptr, nullptr, nullptr);
  Effect fresh;
  if (status == kOfxStatOK) status = Call(kOfxActionDescribe, &fresh, nullptr, nullptr);
  PropertySet in;
  in.SetStrings(kOfxImageEffectPropContext, {kOfxImageEffectContextFilter});
  // Both passes use the same descriptor, so in the second one ClipDefine finds its clips again
  // while ParamDefine answers kOfxStatErrExists for names already there.
  for (int pass = 0; pass < 2 && status == kOfxStatOK; ++pass)
    status = Call(kOfxImageEffectActionDescribeInContext, &fresh, &in, nullptr);
  return status;
}

OfxStatus Host::Unload() { return Call(kOfxActionUnload, nullptr, nullptr, nullptr); }

// Returns a copy made under the lock, so a caller can walk it while render threads go on adding
// messages.
std::vector<std::string> Host::Messages() {
  std::lock_guard lock(messages_mutex_);
  return messages_;
}

void Host::AddMessage(const std::string& text) {
  std::lock_guard lock(messages_mutex_);
  messages_.push_back(text);
}

// Builds an instance from the descriptor's properties, clips and parameters, then sends
// create-instance. The address of effect_ is the handle the bundle sees, so the object must stay
// in place. A failed creation does not throw; it is kept in created_.
Instance::Instance(Host& host, const Effect& descriptor) : host_(host) {
  CopyProps(descriptor, effect_);
  // Set after the copied properties, so these instance values replace any the descriptor had under
  // the same names.
  effect_.descriptor = false;
  effect_.SetStrings(kOfxImageEffectPropContext, {kOfxImageEffectContextFilter});
  effect_.SetDoubles(kOfxImageEffectPropFrameRate, {25.0});
  effect_.SetDoubles(kOfxImageEffectPropProjectPixelAspectRatio, {1.0});
  effect_.SetPointer(kOfxPropInstanceData, nullptr);
  for (const auto& [name, clip] : descriptor.clips) {
    auto copy = std::make_unique<Clip>();
    copy->name = name;
    CopyProps(*clip, *copy);
    copy->SetInts(kOfxImageClipPropConnected, {1});
    effect_.clips[name] = std::move(copy);
  }
  for (const std::string& name : descriptor.params.order) {
    const Param& def = *descriptor.params.params.at(name);
    auto param = std::make_unique<Param>();
    param->type = def.type;
    param->name = def.name;
    CopyProps(def, *param);
    if (const Property* value = def.Find(kOfxParamPropDefault)) {
      // The default becomes the starting value. A default that is not an int is read as a double,
      // and at() throws if that vector is empty. Without a default the Param keeps its initial
      // value.
      param->value = value->type == Property::Type::kInt ? value->ints.at(0) : value->doubles.at(0);
    }
    effect_.params.params[name] = std::move(param);
    effect_.params.order.push_back(name);
  }
  created_ = host_.Call(kOfxActionCreateInstance, &effect_, nullptr, nullptr);
  // Asks for clip preferences, an action on an existing instance, so it has to wait until creation
  // succeeded.
  if (created_ == kOfxStatOK) SetSourcePremultiplication("OfxImageAlphaUnPremultiplied");
}

// Changes the source clip's alpha state and asks the bundle at once what its output will be. Both
// states are remembered, because Prepare stamps them on the images it makes.
OfxStatus Instance::SetSourcePremultiplication(const std::string& state) {
  source_premultiplication_ = state;
  effect_.clips.at(kOfxImageEffectSimpleSourceClipName)
      ->SetStrings(kOfxImageEffectPropPreMultiplication, {state});
  PropertySet preferences;
  const OfxStatus status = ClipPreferences(preferences);
  const Property* declared = preferences.Find(kOfxImageEffectPropPreMultiplication);
  // Accepts exactly one declared value; none or several leave the output state empty.
  output_premultiplication_ = declared && declared->strings.size() == 1 ? declared->strings[0] : "";
  return status;
}

// Destroy is sent only for an instance that the bundle agreed to create. The Host must still be
// alive here, since the call goes through it.
Instance::~Instance() {
  if (created_ == kOfxStatOK) host_.Call(kOfxActionDestroyInstance, &effect_, nullptr, nullptr);
}

// Gives the parameter a constant value and tells the bundle about it, as a host does after a
// user's edit. An unknown name throws from at(), and the bundle's answer is not looked at.
void Instance::SetValue(const std::string& param, double value) {
  Param& p = *effect_.params.params.at(param);
  p.value = value;
  // Param::At prefers keys to the value, so old keys would hide the new one.
  p.keys.clear();
  PropertySet in;
  in.SetStrings(kOfxPropType, {"OfxTypeParameter"});
  in.SetStrings(kOfxPropName, {param});
  host_.Call(kOfxActionInstanceChanged, &effect_, &in, nullptr);
}

void Instance::SetKeys(const std::string& param, std::vector<std::pair<double, double>> keys) {
  Param& p = *effect_.params.params.at(param);
  // Pairs sort by time and then by value. Param::At and ParamGetKeyTime both rely on this order,
  // so callers may pass keys in any order.
  std::sort(keys.begin(), keys.end());
  p.keys = std::move(keys);
  PropertySet in;
  in.SetStrings(kOfxPropType, {"OfxTypeParameter"});
  in.SetStrings(kOfxPropName, {param});
  host_.Call(kOfxActionInstanceChanged, &effect_, &in, nullptr);
}

void Instance::SetFrameRate(double fps) { effect_.SetDoubles(kOfxImageEffectPropFrameRate, {fps}); }

OfxStatus Instance::ClipPreferences(PropertySet& out) {
  return host_.Call(kOfxImageEffectActionGetClipPreferences, &effect_, nullptr, &out);
}

// Offers the bundle the source image alone, with no properties withheld, and collects its answer
// in out. The request's source must not be null.
OfxStatus Instance::RegionsOfInterest(const RenderRequest& request, PropertySet& out) {
  const std::unique_ptr<Image> source_image =
      MakeImage(*request.source, request.layout, {}, source_premultiplication_);
  RenderContext context;
  context.source = source_image.get();
  context.scale = request.scale;
  t_context = &context;
  PropertySet in;
  in.SetDoubles(kOfxPropTime, {request.time});
  in.SetDoubles(kOfxImageEffectPropRenderScale, {request.scale, request.scale});
  const OfxStatus status =
      host_.Call(kOfxImageEffectActionGetRegionsOfInterest, &effect_, &in, &out);
  // Cleared before the context and image go out of scope, so that a later suite call on this
  // thread cannot reach them.
  t_context = nullptr;
  return status;
}

// Announces frames first to last in steps of 1 at full scale. EndSequence builds the same
// arguments, so a pair should be called with the same range.
OfxStatus Instance::BeginSequence(double first, double last) {
  PropertySet in;
  in.SetDoubles(kOfxImageEffectPropFrameRange, {first, last});
  in.SetDoubles(kOfxImageEffectPropFrameStep, {1.0});
  in.SetDoubles(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  return host_.Call(kOfxImageEffectActionBeginSequenceRender, &effect_, &in, nullptr);
}

OfxStatus Instance::EndSequence(double first, double last) {
  PropertySet in;
  in.SetDoubles(kOfxImageEffectPropFrameRange, {first, last});
  in.SetDoubles(kOfxImageEffectPropFrameStep, {1.0});
  in.SetDoubles(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  return host_.Call(kOfxImageEffectActionEndSequenceRender, &effect_, &in, nullptr);
}

// What one render needs, built ahead of Run. It owns both images, whose handles the bundle
// receives, and so must outlive the Run that uses it.
struct Instance::Prepared {
  std::unique_ptr<Image> source;
  std::unique_ptr<Image> output;
  PropertySet in;
  double scale = 1.0;
};

// Defined here because Prepared is complete only in this source; users of the header hold it
// through this deleter.
void Instance::PreparedDeleter::operator()(Prepared* prepared) const { delete prepared; }

namespace {

// Bounds as x1, y1, x2, y2, the request's own or else the source's. A 100 by 50 source placed at
// (10, 5) gives 10, 5, 110, 55.
std::array<int, 4> OutputBounds(const Instance::RenderRequest& request) {
  const Pixels& source = *request.source;
  return request.output_bounds.value_or(std::array<int, 4>{request.layout.x1, request.layout.y1,
                                                           request.layout.x1 + source.width,
                                                           request.layout.y1 + source.height});
}

// The Output image's pixels as the request sizes them, every byte 0x5A.
Pixels BlankOutput(const Instance::RenderRequest& request) {
  const std::array<int, 4> bounds = OutputBounds(request);
  Pixels blank;
  blank.width = bounds[2] - bounds[0];
  blank.height = bounds[3] - bounds[1];
  blank.sample = request.source->sample;
  blank.bytes.assign(size_t(blank.width) * size_t(blank.height) * 4 * SampleBytes(blank.sample),
                     uint8_t{0x5A});
  return blank;
}

}  // namespace

Instance::PreparedRender Instance::Prepare(const RenderRequest& request) {
  const Pixels& source = *request.source;
  const std::array<int, 4> bounds = OutputBounds(request);
  // The output shares the source's row order, padding and aspect; only its origin may differ.
  ImageLayout output_layout = request.layout;
  output_layout.x1 = bounds[0];
  output_layout.y1 = bounds[1];
  PreparedRender prepared(new Prepared);
  prepared->source = MakeImage(source, request.layout, host_.options().withheld_image_properties,
                               source_premultiplication_);
  prepared->output =
      MakeImage(BlankOutput(request), output_layout, host_.options().withheld_image_properties,
                output_premultiplication_);
  PropertySet& in = prepared->in;
  prepared->scale = request.scale;
  in.SetDoubles(kOfxPropTime, {request.time});
  in.SetStrings(kOfxImageEffectPropFieldToRender, {"OfxFieldNone"});
  // Without a window of its own the request renders the full output bounds.
  const std::array<int, 4> window = request.window.value_or(bounds);
  in.SetInts(kOfxImageEffectPropRenderWindow, {window.begin(), window.end()});
  in.SetDoubles(kOfxImageEffectPropRenderScale, {request.scale, request.scale});
  in.SetInts(kOfxImageEffectPropRenderQualityDraft, {request.draft ? 1 : 0});
  // Comes last so that the hook sees the finished images and arguments and nothing afterwards in
  // this function overwrites its changes.
  if (request.tamper) request.tamper(*prepared->source, *prepared->output, in);
  return prepared;
}

// Sends one render action for a prepared request, at the given time instead of the one stored by
// Prepare. Repeated runs write into the same output image. Because the arguments are changed too,
// one Prepared must not be run by two threads at once.
OfxStatus Instance::Run(Prepared& prepared, double time) {
  RenderContext context;
  context.source = prepared.source.get();
  context.output = prepared.output.get();
  context.scale = prepared.scale;
  prepared.in.SetDoubles(kOfxPropTime, {time});
  t_context = &context;
  const OfxStatus status = host_.Call(kOfxImageEffectActionRender, &effect_, &prepared.in, nullptr);
  t_context = nullptr;
  // A source and an output fetched but one release counted gives 2 - 1 = 1 kept image. A surplus
  // of releases is reported as well, as a negative number.
  if (context.releases != context.source_gets + context.output_gets) {
    host_.AddMessage("test host: the bundle kept " +
                     std::to_string(context.source_gets + context.output_gets - context.releases) +
                     " images");
  }
  return status;
}

// Prepares, runs and reads back in one step. The output is copied back whatever the status, so a
// test can also check what a failed render left behind.
OfxStatus Instance::Render(const RenderRequest& request, Pixels& output) {
  Pixels blank = BlankOutput(request);
  // A buffer that fits the request in size and sample type keeps its contents; anything else is
  // replaced by the blank fill.
  if (output.width != blank.width || output.height != blank.height ||
      output.sample != blank.sample || output.bytes.size() != blank.bytes.size()) {
    output = std::move(blank);
  }
  const PreparedRender prepared = Prepare(request);
  // The output image starts as the caller's pixels, so what the bundle leaves alone stays.
  const size_t packed = size_t(output.width) * prepared->output->pixel_bytes;
  // Replaces the blank pixels from Prepare row by row, flipping as MakeImage does. Row padding
  // keeps its own fill.
  for (int r = 0; packed > 0 && r < output.height; ++r) {
    std::memcpy(prepared->output->RowUp(r),
                output.bytes.data() + size_t(output.height - 1 - r) * packed, packed);
  }
  const OfxStatus status = Run(*prepared, request.time);
  ReadBack(*prepared->output, output);
  return status;
}

}  // namespace ofx_test
