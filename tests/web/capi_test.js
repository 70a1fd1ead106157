// The playground's C API under Node: refusals of bad arguments with messages that name the value
// and what is accepted, no crash, and a playground that still renders the same frame afterwards.
// Usage: node capi_test.js PLAYGROUND_DIR
"use strict";
const assert = require("assert/strict");
const { loadPlayground, createPlayground, wrap } = require("./playground_module.js");

function expectRefusal(outcome, pattern, what) {
  assert.equal(outcome.ok, false, what + ": accepted");
  assert.equal(outcome.status, -1, what + ": status");
  assert.match(outcome.error, pattern, what + ": message '" + outcome.error + "'");
}

async function main() {
  const api = await loadPlayground(process.argv[2]);
  const playground = createPlayground(api);

  // The controls as the module registered them.
  const controls = playground.controls();
  assert.deepEqual(controls.map((c) => [c.index, c.name, c.option, c.kind]), [
    [1, "Bubble Amount", "--bubble-amount", "slider"],
    [2, "Bubble Speed", "--bubble-speed", "slider"],
    [3, "Wobble Amplitude", "--wobble-amplitude", "slider"],
    [4, "Wobble Frequency", "--wobble-frequency", "slider"],
    [5, "Bubble Size", "--bubble-size", "slider"],
    [6, "Reflection Type", "--reflection-type", "popup"],
    [7, "Shading Type", "--shading-type", "popup"],
    [8, "Seed", "--seed", "slider"],
    [9, "Size Variation", "--size-variation", "slider"],
    [10, "Wobble Variation", "--wobble-variation", "slider"],
    [11, "Tint Red", "--tint-red", "slider"],
    [12, "Tint Green", "--tint-green", "slider"],
    [13, "Tint Blue", "--tint-blue", "slider"],
    [14, "Tint Amount", "--tint-amount", "slider"],
    [15, "Rim Highlight", "--rim-highlight", "slider"],
    [16, "Rim Angle", "--rim-angle", "slider"],
    [17, "Emitter Left", "--emitter-left", "slider"],
    [18, "Emitter Top", "--emitter-top", "slider"],
    [19, "Emitter Right", "--emitter-right", "slider"],
    [20, "Emitter Bottom", "--emitter-bottom", "slider"],
  ]);
  assert.deepEqual(controls.slice(0, 5).map((c) =>
    [c.valid_min, c.valid_max, c.slider_min, c.slider_max, c.default, c.decimals]), [
    [0, 5000, 0, 500, 150, 0], [-30, 30, 0, 5, 1, 1], [0, 600, 0, 50, 10, 1],
    [0, 50, 0, 4, 1, 1], [1, 50, 1, 10, 4, 1],
  ]);
  assert.deepEqual(controls[5].choices, ["Liquid", "Metal"]);
  assert.equal(controls[5].default, 1);
  assert.deepEqual(controls[6].choice_keys,
                   ["none", "lighten", "darken", "fade-inwards", "fade-outwards"]);
  assert.equal(controls[6].default, 4);

  assert.equal(playground.rgba8(), null, "pixels before the first frame");
  assert.ok(playground.useCard(160, 90).ok);
  assert.ok(playground.setControl(1, 40).ok);
  assert.ok(playground.render(12).ok);
  const reference = playground.rgba8();
  assert.equal(reference.length, 160 * 90 * 4);

  const refusals = [
    [() => playground.setControl(0, 1), /control 0 does not exist; the controls are 1 to 20/],
    [() => playground.setControl(21, 1), /control 21 does not exist; the controls are 1 to 20/],
    [() => playground.setControl(-1, 1), /control -1 does not exist/],
    [() => playground.setControl(1, 5000.5), /Bubble Amount\): 5000.5 is not a value from 0 to 5000/],
    [() => playground.setControl(1, -1), /Bubble Amount\): -1 is not a value from 0 to 5000/],
    [() => playground.setControl(2, -30.25), /Bubble Speed\): -30.25 is not a value from -30 to 30/],
    [() => playground.setControl(5, 0.5), /Bubble Size\): 0.5 is not a value from 1 to 50/],
    [() => playground.setControl(3, NaN), /Wobble Amplitude\): nan is not a value from 0 to 600/i],
    [() => playground.setControl(4, Infinity), /Wobble Frequency\): inf is not a value/i],
    [() => playground.setControl(6, 0), /Reflection Type\): 0 is not a choice from 1 to 2/],
    [() => playground.setControl(6, 3), /Reflection Type\): 3 is not a choice from 1 to 2/],
    [() => playground.setControl(7, 2.5), /Shading Type\): 2.5 is not a choice from 1 to 5/],
    [() => playground.render(-1), /frame -1 is before frame 0/],
    [() => playground.render(-2147483648), /frame -2147483648 is before frame 0/],
    [() => playground.setFrameRate(0, 1), /frame rate 0\/1 is not a rate/],
    [() => playground.setFrameRate(25, 0), /frame rate 25\/0 is not a rate/],
    [() => playground.setRender(12, 0, 1), /depth 12 is not 8, 16 or 32/],
    [() => playground.setRender(8, 721, 1), /shutter angle 721 is not an angle from 0 to 720/],
    [() => playground.setRender(8, -1, 1), /shutter angle -1 is not an angle/],
    [() => playground.setRender(8, NaN, 1), /shutter angle nan is not an angle/i],
    [() => playground.setBackground(3, 0), /background 3 is not 0 \(none\), 1 \(the layer\) or 2/],
    [() => playground.setBackground(2, 0x1000000), /colour 16777216 is not 0xRRGGBB/],
    [() => playground.useCard(0, 90), /card: 0x90 is not a size from 1x1 to 8192x8192/],
    [() => playground.useCard(160, 9000), /card: 160x9000 is not a size/],
    [() => wrap(api, playground.handle).render(-5), /before frame 0/],
  ];
  for (const [call, pattern] of refusals) expectRefusal(call(), pattern, String(call));

  // A frame whose time does not fit the host's 32-bit times, at 29.97 fps.
  assert.ok(playground.setFrameRate(30000, 1001).ok);
  expectRefusal(playground.render(3000000), /frame 3000000 is too far from frame 0/, "far frame");
  assert.ok(playground.setFrameRate(25, 1).ok);

  // An image without pixels, and calls without a playground.
  expectRefusal({ ok: false, status: api._spumora_use_image(playground.handle, 0, 4, 4),
                  error: api.UTF8ToString(api._spumora_last_error(playground.handle)) },
                /image: no pixels/, "null image");
  assert.equal(api._spumora_set_control(0, 1, 1), -1);
  assert.equal(api._spumora_render_frame(0, 0), -1);
  assert.match(api.UTF8ToString(api._spumora_last_error(0)), /no playground/);
  assert.equal(api._spumora_frame_rgba8(0), 0);

  // Nothing refused changed what renders: the same frame, byte for byte.
  assert.ok(playground.render(12).ok, "render after the refusals");
  assert.deepEqual(playground.rgba8(), reference);
  assert.equal(playground.render(12).error, "", "a success clears the message");

  playground.destroy();
  console.log("C API: " + refusals.length + " refusals with their messages; the frame unchanged");
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
