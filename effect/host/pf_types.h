// Basic value types shared with the host: fixed point, time rationals, rectangles, pixels and
// worlds. These records cross the module boundary, so they are plain C layouts with fixed-width
// fields. Where the host's layout is not pinned down by what the effect relies on, the simplest
// layout is used: exactly the fields named, in the order named, with no reserved padding.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t PF_Err;
typedef int32_t PF_Fixed;  // signed 16.16 fixed point
typedef uint8_t PF_Boolean;
typedef void* PF_ProgPtr;  // opaque reference to the effect's host-side state
typedef void** PF_Handle;  // reaches its block by one indirection

typedef struct PF_RationalScale {
  int32_t num;
  uint32_t den;
} PF_RationalScale;

// Half-open rectangle: right and bottom are exclusive.
typedef struct PF_Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} PF_Rect;

// Pixels are stored alpha first. PF_Pixel16's full value is 32768.
typedef struct PF_Pixel {
  uint8_t alpha, red, green, blue;
} PF_Pixel;

typedef struct PF_Pixel16 {
  uint16_t alpha, red, green, blue;
} PF_Pixel16;

typedef struct PF_PixelFloat {
  float alpha, red, green, blue;
} PF_PixelFloat;

enum {
  PF_WorldFlag_DEEP = 1 << 0,  // 16 bits per channel
};

// Pixel (x, y) lies at data + y * rowbytes + x * sizeof(pixel).
typedef struct PF_EffectWorld {
  int32_t world_flags;
  void* data;
  int32_t rowbytes;
  int32_t width;
  int32_t height;
  int32_t origin_x;  // position of pixel (0, 0) in the layer
  int32_t origin_y;
} PF_EffectWorld;

#ifdef __cplusplus
}
#endif
