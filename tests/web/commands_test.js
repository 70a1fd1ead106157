// The page's command texts: the spumora-render line (defaults left out, shell quoting of file
// names and colours, negative values joined to their option) and the frei0r parameter list.
// Usage: node commands_test.js PLAYGROUND_DIR
"use strict";
const assert = require("assert/strict");
const path = require("path");
const { loadPlayground, createPlayground } = require("./playground_module.js");

async function main() {
  const directory = process.argv[2];
  const commands = require(path.resolve(directory, "commands.js"));
  const controls = createPlayground(await loadPlayground(directory)).controls();
  const defaults = Object.fromEntries(controls.map((c) => [c.index, c.default]));
  const rate = (text) => commands.FRAME_RATES.find((r) => r.text === text);
  const base = { controls: defaults, rate: rate("25"), depth: 8, shutterAngle: 0,
                 highQuality: true, background: 0, colour: 0, layer: { card: [960, 540] },
                 frame: 0, output: "spumora_####.png" };
  const state = (changes) => Object.assign({}, base, changes);

  const lines = [
    [state({}), "spumora-render --card 960x540 -f 0 -o spumora_####.png"],
    [state({ frame: 17, rate: rate("29.97"), depth: 32, shutterAngle: 180, highQuality: false,
             background: 1 }),
     "spumora-render --card 960x540 -f 17 --fps 29.97 --depth 32 --shutter-angle 180 " +
     "--quality draft --background input -o spumora_####.png"],
    [state({ background: 2, colour: 0x00a0ff }),
     "spumora-render --card 960x540 -f 0 --background '#00a0ff' -o spumora_####.png"],
    [state({ controls: Object.assign({}, defaults, { 1: 400, 2: -2.5, 6: 2, 7: 5 }) }),
     "spumora-render --card 960x540 -f 0 --bubble-amount 400 --bubble-speed=-2.5 " +
     "--reflection-type metal --shading-type fade-outwards -o spumora_####.png"],
    [state({ layer: { fileName: "my plate's.png" } }),
     "spumora-render -i 'my plate'\\''s.png' -f 0 -o spumora_####.png"],
    [state({ layer: { fileName: "$(rm -rf ~);x.png" } }),
     "spumora-render -i '$(rm -rf ~);x.png' -f 0 -o spumora_####.png"],
    [state({ layer: { fileName: "-dash.png" } }),
     "spumora-render -i ./-dash.png -f 0 -o spumora_####.png"],
  ];
  for (const [s, expected] of lines) assert.equal(commands.renderCommand(s, controls), expected);

  // Each control over its valid range, pop-ups at (k - 1) / (N - 1), then the extras.
  assert.equal(commands.frei0rParams(state({}), controls),
               "0.03|0.5166666667|0.0166666667|0.02|0.0612244898|0|0.75|0|y|25|auto");
  const params = commands.frei0rParams(
      state({ controls: { 1: 5000, 2: -30, 3: 600, 4: 2.5, 5: 1, 6: 2, 7: 1 }, shutterAngle: 720,
              highQuality: false, rate: rate("23.976") }), controls).split("|");
  assert.deepEqual(params, ["1", "0", "1", "0.05", "0", "1", "0", "1", "n", "24000/1001", "auto"]);
  // A look control set: natural_units off, then every look control over its range.
  const looked = commands.frei0rParams(
      state({ controls: Object.assign({}, defaults, { 8: 6, 14: 0.5 }) }), controls).split("|");
  assert.deepEqual(looked.slice(11), ["n", "0.0002", "0", "0", "0.25", "0.75", "1", "0.5", "0",
                                      "0.875", "0", "0", "1", "1"]);

  // Every value of a 16.16 slider survives the ten decimals: decoded and rounded to 16.16 it is
  // the value set.
  for (const control of controls.filter((c) => c.kind === "slider")) {
    for (const value of [control.valid_min, control.default, control.valid_max,
                         control.valid_min + 1 / 65536, control.valid_max - 3 / 65536, 1.3]) {
      if (value < control.valid_min || value > control.valid_max) continue;
      if (control.look >= 0 && value === control.default) continue;  // no look part then
      const controlsNow = Object.assign({}, defaults, { [control.index]: value });
      // The look controls come after the twelve parameters of the filter's own.
      const place = control.look >= 0 ? 12 + control.look : control.index - 1;
      const v = Number(commands.frei0rParams(state({ controls: controlsNow }), controls)
                           .split("|")[place]);
      const decoded = control.valid_min + v * (control.valid_max - control.valid_min);
      assert.equal(Math.round(decoded * 65536), Math.round(value * 65536), control.name + " " + value);
    }
  }
  console.log(lines.length + " command lines and the frei0r lists as expected");
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
