#!/usr/bin/env bash
# The README's main command: installs what is missing, builds the Linux and Windows programs, and
# renders the demo into out/demo/: 48 frames of the built-in card at 24 fps under liquid bubbles,
# the same under metal ones, a contact sheet of both, and a contact sheet of the look controls.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh linux windows

render=build/linux/spumora-render
out=out/demo
mkdir -p "$out"
# Large, unshaded bubbles over the card itself, so that the lenses' inverted view of the grid,
# the checker and the discs is plain in every frame.
scene=(--card 1920x1080 --fps 24 --background input
       --bubble-amount 90 --bubble-size 10 --bubble-speed 2 --wobble-amplitude 30 --wobble-frequency 0.6
       --shading-type none)

echo "== rendering liquid bubbles"
"$render" "${scene[@]}" --frames 0-47 --reflection-type liquid --output "$out/liquid_####.png"
echo "== rendering metal bubbles"
"$render" "${scene[@]}" --frames 0-47 --reflection-type metal --output "$out/metal_####.png"

# Every sixth frame: liquid on the first two rows, metal on the next two.
sheet=()
for kind in liquid metal; do
  for frame in 0000 0006 0012 0018 0024 0030 0036 0042; do
    sheet+=("$out/${kind}_$frame.png")
  done
done
"$render" --contact-sheet "$out/contact-sheet.png" --columns 4 --thumb-width 320 "${sheet[@]}"

# The looks: frame 24 of the liquid scene with each look control turned up on its own.
echo "== rendering the looks"
looks=(
  "plain:"
  "seed:--seed 7"
  "size-variation:--size-variation 1"
  "wobble-variation:--wobble-variation 1"
  "tint:--tint-amount 0.6 --tint-red 1 --tint-green 0.35 --tint-blue 0.6"
  "rim-highlight:--rim-highlight 1 --rim-angle 315"
  "emitter-region:--emitter-left 0.35 --emitter-right 0.65 --emitter-top 0.3"
  "together:--seed 3 --size-variation 0.7 --wobble-variation 0.5 --tint-amount 0.35 --rim-highlight 0.8"
)
look_sheet=()
for look in "${looks[@]}"; do
  name=${look%%:*}
  read -r -a options <<<"${look#*:}"
  "$render" "${scene[@]}" --reflection-type liquid --frames 24 "${options[@]}" \
    --output "$out/look_$name.png" --quiet
  look_sheet+=("$out/look_$name.png")
done
"$render" --contact-sheet "$out/looks.png" --columns 4 --thumb-width 480 "${look_sheet[@]}"

echo
echo "Demo frames:   $out/liquid_0000.png ... liquid_0047.png"
echo "               $out/metal_0000.png ... metal_0047.png"
echo "Contact sheet: $out/contact-sheet.png"
echo "Looks:         $out/looks.png (plain, seed, size variation, wobble variation; tint, rim"
echo "               highlight, emitter region, all together)"
echo "Windows build: build/windows/spumora-render.exe and build/windows/Spumora.aex"
