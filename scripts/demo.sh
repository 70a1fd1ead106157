#!/usr/bin/env bash
# The README's main command: installs what is missing, builds the Linux and Windows programs, and
# renders the demo into out/demo/: 48 frames of the built-in card at 24 fps under liquid bubbles,
# the same under metal ones, and a contact sheet of both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh linux windows

render=build/linux/spumora-render
out=out/demo
mkdir -p "$out"
# Large, unshaded bubbles over the card itself, so that the lenses' inverted view of the grid,
# the checker and the discs is plain in every frame.
scene=(--card 1920x1080 --fps 24 --frames 0-47 --background input
       --bubble-amount 90 --bubble-size 10 --bubble-speed 2 --wobble-amplitude 30 --wobble-frequency 0.6
       --shading-type none)

echo "== rendering liquid bubbles"
"$render" "${scene[@]}" --reflection-type liquid --output "$out/liquid_####.png"
echo "== rendering metal bubbles"
"$render" "${scene[@]}" --reflection-type metal --output "$out/metal_####.png"

# Every sixth frame: liquid on the first two rows, metal on the next two.
sheet=()
for kind in liquid metal; do
  for frame in 0000 0006 0012 0018 0024 0030 0036 0042; do
    sheet+=("$out/${kind}_$frame.png")
  done
done
"$render" --contact-sheet "$out/contact-sheet.png" --columns 4 --thumb-width 320 "${sheet[@]}"

echo
echo "Demo frames:   $out/liquid_0000.png ... liquid_0047.png"
echo "               $out/metal_0000.png ... metal_0047.png"
echo "Contact sheet: $out/contact-sheet.png"
echo "Windows build: build/windows/spumora-render.exe and build/windows/Spumora.aex"
