#include "imageio/test_card.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "imageio/world_pixel.h"

namespace imageio {
namespace {

constexpr int64_t kFull = 65535;  // the card's own levels, converted to the depth at the end

struct Level3 {
  int64_t red, green, blue;
};

struct Disc {
  int64_t centre_x, centre_y, radius;
};

// Positions and sizes scale with the card; `unit` is its shorter side.
struct CardLayout {
  int64_t width, height, unit;
  int64_t bars_top, ramp_top;
  int64_t cell, line;
  int64_t checker_left, checker_top, checker_size, checker_square;
  Disc ring, ring_hole, pupil, iris, yellow, magenta;
};

CardLayout LayoutFor(int64_t width, int64_t height) {
  CardLayout layout{};
  layout.width = width;
  layout.height = height;
  layout.unit = std::min(width, height);
  layout.bars_top = height - height / 6;
  layout.ramp_top = layout.bars_top - height / 14;
  layout.cell = std::max<int64_t>(4, layout.unit / 9);
  layout.line = std::max<int64_t>(1, layout.unit / 360);
  layout.checker_left = width / 16;
  layout.checker_top = height / 10;
  layout.checker_size = layout.unit / 3;
  layout.checker_square = std::max<int64_t>(2, layout.unit / 27);
  const int64_t u = layout.unit;
  layout.ring = {width * 7 / 10, height * 2 / 5, u / 5};
  layout.ring_hole = {layout.ring.centre_x, layout.ring.centre_y, u / 7};
  layout.pupil = {width * 2 / 5, height / 3, u / 60};
  layout.iris = {layout.pupil.centre_x, layout.pupil.centre_y, u / 9};
  layout.yellow = {width * 9 / 20, height * 3 / 5, u / 8};
  layout.magenta = {width * 17 / 20, height * 2 / 3, u / 10};
  return layout;
}

int64_t Along(int64_t position, int64_t length) {
  return length > 1 ? kFull * position / (length - 1) : 0;
}

// Fully saturated hue, 0..6 x kFull around the wheel.
Level3 Hue(int64_t hue) {
  const int64_t sector = std::min<int64_t>(hue / kFull, 5);
  const int64_t rising = hue - sector * kFull;
  const int64_t falling = kFull - rising;
  switch (sector) {
    case 0:
      return {kFull, rising, 0};
    case 1:
      return {falling, kFull, 0};
    case 2:
      return {0, kFull, rising};
    case 3:
      return {0, falling, kFull};
    case 4:
      return {rising, 0, kFull};
    default:
      return {kFull, 0, falling};
  }
}

// A hue sweep from left to right (the column's hue) that darkens toward the bottom (the row's
// shade).
Level3 Background(const Level3& hue, int64_t shade) {
  return {hue.red * shade / kFull, hue.green * shade / kFull, hue.blue * shade / kFull};
}

Level3 Lightened(const Level3& colour) {
  return {(colour.red + kFull) / 2, (colour.green + kFull) / 2, (colour.blue + kFull) / 2};
}

// Whether a column (or row) at `offset` from the card's centre lies on a grid line.
bool OnGridLine(const CardLayout& card, int64_t offset) {
  return ((offset % card.cell) + card.cell) % card.cell < card.line;
}

bool OnDiagonal(const CardLayout& card, int64_t x, int64_t y) {
  const int64_t distance = x * card.height - y * card.width;
  return (distance < 0 ? -distance : distance) < card.line * std::max(card.width, card.height);
}

// Colour bars at three quarters of full: white, yellow, cyan, green, magenta, red, blue.
Level3 Bar(const CardLayout& card, int64_t x) {
  constexpr int64_t kBar = kFull * 3 / 4;
  constexpr Level3 kBars[7] = {{kBar, kBar, kBar}, {kBar, kBar, 0}, {0, kBar, kBar}, {0, kBar, 0},
                               {kBar, 0, kBar},    {kBar, 0, 0},    {0, 0, kBar}};
  return kBars[std::min<int64_t>(x * 7 / card.width, 6)];
}

bool CheckerIsLight(const CardLayout& card, int64_t x, int64_t y) {
  return ((x - card.checker_left) / card.checker_square +
          (y - card.checker_top) / card.checker_square) %
             2 ==
         0;
}

// What a pixel's colour takes from its column and from its row alone, worked out once for each.
struct CardColumn {
  Level3 hue;
  int64_t grey;
  Level3 bar;
  bool on_grid;
};
// The columns of a row inside a disc, lo to hi: empty (lo > hi) where the row misses it.
struct Span {
  int64_t lo = 1, hi = 0;
  bool Holds(int64_t x) const { return x >= lo && x <= hi; }
};
struct CardRow {
  int64_t shade;
  bool on_grid;
  bool through_checker;
  Span ring, ring_hole, pupil, iris, yellow, magenta;
};

// Exactly the columns InDisc holds in row y: (x - centre)^2 <= radius^2 - dy^2.
Span SpanOf(const Disc& disc, int64_t y) {
  const int64_t dy = y - disc.centre_y;
  const int64_t room = disc.radius * disc.radius - dy * dy;
  if (room < 0) return {};
  auto reach = int64_t(std::sqrt(double(room)));
  while (reach * reach > room) --reach;
  while ((reach + 1) * (reach + 1) <= room) ++reach;
  return {disc.centre_x - reach, disc.centre_x + reach};
}

CardColumn ColumnOf(const CardLayout& card, int64_t x) {
  const int64_t grey = Along(x, card.width);
  return {Hue(6 * grey), grey, Bar(card, x), OnGridLine(card, x - card.width / 2)};
}

CardRow RowOf(const CardLayout& card, int64_t y) {
  return {kFull - Along(y, card.height) * 3 / 5,
          OnGridLine(card, y - card.height / 2),
          y >= card.checker_top && y < card.checker_top + card.checker_size,
          SpanOf(card.ring, y),
          SpanOf(card.ring_hole, y),
          SpanOf(card.pupil, y),
          SpanOf(card.iris, y),
          SpanOf(card.yellow, y),
          SpanOf(card.magenta, y)};
}

// Later shapes cover earlier ones: bars and ramp lie on top of everything.
Level3 CardColour(const CardLayout& card, const CardColumn& column, const CardRow& row, int64_t x,
                  int64_t y) {
  if (y >= card.bars_top) return column.bar;
  if (y >= card.ramp_top) return {column.grey, column.grey, column.grey};
  if (row.ring.Holds(x) && !row.ring_hole.Holds(x)) return {kFull, kFull, kFull};
  if (row.pupil.Holds(x)) return {0, 0, 0};
  if (row.iris.Holds(x)) return {0, kFull * 4 / 5, kFull};
  if (row.yellow.Holds(x)) return {kFull, kFull * 7 / 8, 0};
  if (row.magenta.Holds(x)) return {kFull * 9 / 10, 0, kFull / 5};
  if (row.through_checker && x >= card.checker_left && x < card.checker_left + card.checker_size)
    return CheckerIsLight(card, x, y) ? Level3{kFull, kFull, kFull} : Level3{0, 0, 0};
  const Level3 background = Background(column.hue, row.shade);
  if (column.on_grid || row.on_grid || OnDiagonal(card, x, y)) return Lightened(background);
  return background;
}

// Every level's channel at the depth, and the columns' parts, shared by the threads drawing.
template <class Pixel>
struct CardParts {
  using Channel = decltype(Pixel::red);
  explicit CardParts(const minihost::World& world)
      : card(LayoutFor(world.width(), world.height())), channels(size_t(kFull) + 1) {
    using Traits = WorldPixel<Pixel>;
    for (int64_t level = 0; level <= kFull; ++level) {
      channels[size_t(level)] = Traits::FromReal(double(level) * Traits::kFull / double(kFull));
    }
    columns.reserve(size_t(card.width));
    for (int64_t x = 0; x < card.width; ++x) columns.push_back(ColumnOf(card, x));
  }
  Channel channel(int64_t level) const { return channels[size_t(level)]; }

  CardLayout card;
  std::vector<Channel> channels;  // by level, 0 to kFull
  std::vector<CardColumn> columns;
};

// Through the world's record, taken once before the threads start: the world's own row() marks
// the world as changed, which threads drawing at once would each write.
template <class Pixel>
void DrawRows(PF_EffectWorld& world, const CardParts<Pixel>& parts, int32_t top, int32_t bottom) {
  for (int32_t y = top; y < bottom; ++y) {
    Pixel* pixels = pf::Row<Pixel>(world, y);
    const CardRow row = RowOf(parts.card, y);
    for (int32_t x = 0; x < world.width; ++x) {
      const Level3 colour = CardColour(parts.card, parts.columns[size_t(x)], row, x, y);
      pixels[x] = Pixel{parts.channel(kFull), parts.channel(colour.red),
                        parts.channel(colour.green), parts.channel(colour.blue)};
    }
  }
}

// Bands of rows on `threads` threads; every pixel depends on its position alone.
template <class Pixel>
void DrawCard(minihost::World& world, int threads) {
  const int32_t height = world.height();
  const CardParts<Pixel> parts(world);
  PF_EffectWorld& pixels = world.pf();
#ifdef __EMSCRIPTEN__
  // A WebAssembly build has no threads, and its C++ library no std::jthread.
  static_cast<void>(threads);
  DrawRows<Pixel>(pixels, parts, 0, height);
#else
  const int bands = std::clamp(threads, 1, std::max(1, int(height / 16)));
  {
    std::vector<std::jthread> helpers;
    for (int band = 1; band < bands; ++band) {
      helpers.emplace_back([&pixels, &parts, band, bands, height] {
        DrawRows<Pixel>(pixels, parts, int32_t(int64_t(height) * band / bands),
                        int32_t(int64_t(height) * (band + 1) / bands));
      });
    }
    DrawRows<Pixel>(pixels, parts, 0, int32_t(int64_t(height) / bands));
  }
#endif
  world.MarkPixelsChanged();
}

}  // namespace

minihost::World MakeTestCard(int32_t width, int32_t height, minihost::Depth depth, int threads) {
  minihost::World world(depth, width, height);
  WithPixelType(depth, [&](auto pixel) { DrawCard<decltype(pixel)>(world, threads); });
  return world;
}

}  // namespace imageio
