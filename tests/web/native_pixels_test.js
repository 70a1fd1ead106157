// The WebAssembly build renders the native build's pixels to the bit: frames of the card through
// the playground's C API against spumora-render's raw output world (the effect's own bytes) at
// every depth, liquid and metal, with and without motion blur, at two frame rates.
// Usage: node native_pixels_test.js PLAYGROUND_DIR SPUMORA_RENDER
"use strict";
const assert = require("assert/strict");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");
const { loadPlayground, createPlayground } = require("./playground_module.js");

const WIDTH = 240, HEIGHT = 136;
const FRAMES = [0, 9, 40];
const CASES = [
  { name: "liquid 8", depth: 8, controls: {} },
  { name: "metal 8, darken, blur", depth: 8, shutter: 180,
    controls: { 6: [2, "metal"], 7: [3, "darken"] } },
  { name: "liquid 16, fade outwards", depth: 16, controls: { 1: [300], 7: [5, "fade-outwards"] } },
  { name: "liquid float, large, fast, draft blur", depth: 32, shutter: 360, draft: true,
    controls: { 2: [-2.5], 5: [7.5], 3: [35] } },
  { name: "metal float, lighten, 29.97", depth: 32, rate: ["29.97", 30000, 1001],
    controls: { 6: [2, "metal"], 7: [2, "lighten"], 4: [3.2] } },
  { name: "liquid 8, every look control set", depth: 8,
    controls: { 8: [6], 9: [0.6], 10: [0.5], 11: [1], 14: [0.5], 15: [0.8], 16: [90], 17: [0.1],
                19: [0.9], 20: [0.7] } },
];
const OPTIONS = { 1: "--bubble-amount", 2: "--bubble-speed", 3: "--wobble-amplitude",
                  4: "--wobble-frequency", 5: "--bubble-size", 6: "--reflection-type",
                  7: "--shading-type", 8: "--seed", 9: "--size-variation",
                  10: "--wobble-variation", 11: "--tint-red", 12: "--tint-green",
                  13: "--tint-blue", 14: "--tint-amount", 15: "--rim-highlight", 16: "--rim-angle",
                  17: "--emitter-left", 18: "--emitter-top", 19: "--emitter-right",
                  20: "--emitter-bottom" };

// "spumora-raw DEPTH WIDTH HEIGHT ORIGIN_X ORIGIN_Y\n", then alpha-first rows.
function readRaw(file) {
  const bytes = fs.readFileSync(file);
  const end = bytes.indexOf(10);
  const [magic, depth, width, height] = bytes.subarray(0, end).toString().split(" ");
  assert.equal(magic, "spumora-raw");
  return { depth: Number(depth), width: Number(width), height: Number(height),
           pixels: bytes.subarray(end + 1) };
}

// The raw world's channels as the C API's RGBA order: integers at 8 and 16 bits (the float
// output times 32768 is exact for 16 bits), the float bits at 32.
function nativeRgba(raw) {
  const count = raw.width * raw.height * 4;
  const data = Buffer.from(raw.pixels);
  const channels = raw.depth === 8 ? new Uint8Array(data.buffer, data.byteOffset, count)
                 : raw.depth === 16 ? new Uint16Array(data.buffer, data.byteOffset, count)
                 : new Uint32Array(data.buffer, data.byteOffset, count);
  const rgba = new (channels.constructor)(count);
  for (let i = 0; i < count; i += 4) {
    rgba[i] = channels[i + 1]; rgba[i + 1] = channels[i + 2];
    rgba[i + 2] = channels[i + 3]; rgba[i + 3] = channels[i];
  }
  return rgba;
}

function wasmRgba(playground, depth) {
  if (depth === 8) return playground.rgba8();
  const floats = playground.rgbaFloat();
  if (depth === 32) return new Uint32Array(floats.buffer);
  return Uint16Array.from(floats, (value) => value * 32768);
}

function firstDifference(a, b) {
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return i;
  return -1;
}

async function main() {
  const [directory, renderer] = process.argv.slice(2);
  if (!fs.existsSync(renderer)) {
    console.log("skipped: no native build at " + renderer + " (build the linux preset first)");
    process.exit(77);
  }
  const api = await loadPlayground(directory);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "spumora-web-pixels-"));
  try {
    for (const c of CASES) {
      const playground = createPlayground(api);
      const rate = c.rate || ["25", 25, 1];
      const args = ["--card", WIDTH + "x" + HEIGHT, "-f", FRAMES.join(","), "--fps", rate[0],
                    "--depth", String(c.depth), "--shutter-angle", String(c.shutter || 0),
                    "--quality", c.draft ? "draft" : "high", "--threads", "1", "-q"];
      assert.ok(playground.useCard(WIDTH, HEIGHT).ok);
      assert.ok(playground.setFrameRate(rate[1], rate[2]).ok);
      assert.ok(playground.setRender(c.depth, c.shutter || 0, c.draft ? 0 : 1).ok);
      for (const [index, [value, text]] of Object.entries(c.controls)) {
        assert.ok(playground.setControl(Number(index), value).ok);
        args.push(OPTIONS[index] + "=" + (text || String(value)));
      }
      const pattern = path.join(work, c.depth + "_" + c.name.replace(/\W+/g, "_") + "_####.raw");
      execFileSync(renderer, args.concat(["--raw-output", pattern]), { stdio: "inherit" });
      for (const frame of FRAMES) {
        const outcome = playground.render(frame);
        assert.ok(outcome.ok, outcome.error);
        const raw = readRaw(pattern.replace("####", String(frame).padStart(4, "0")));
        assert.deepEqual([raw.depth, raw.width, raw.height], [c.depth, WIDTH, HEIGHT]);
        assert.deepEqual(playground.size(), [WIDTH, HEIGHT]);
        const expected = nativeRgba(raw), actual = wasmRgba(playground, c.depth);
        const at = firstDifference(expected, actual);
        assert.equal(at, -1, c.name + ", frame " + frame + ": channel " + at + " is " + actual[at] +
                     " in the browser build and " + expected[at] + " natively");
        assert.ok(expected.some((value, i) => i % 4 === 3 && value !== 0), "bubbles were drawn");
      }
      playground.destroy();
      console.log(c.name + ": frames " + FRAMES.join(", ") + " equal to the bit");
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
