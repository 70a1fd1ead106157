// Renders frames off the page's thread: the effect compiled to WebAssembly (spumora.js and
// spumora.wasm beside this file), one playground instance, driven by the page's messages.
//
// In:  {type: "render", id, frame, settings, layer}   layer: {card: [w, h]} or {version, image}
// Out: {type: "ready", controls} once, then {type: "frame", id, frame, width, height, pixels,
//      renderMs (the effect), pixelsMs (background and RGBA8)} or {type: "error", id, message}.
"use strict";
importScripts("spumora.js");

let api = null;
let playground = 0;
let layerVersion = null;
const waiting = [];

function lastError() {
  return api.UTF8ToString(api._spumora_last_error(playground));
}

// Runs one C call; a refusal becomes an exception carrying the playground's message.
function check(result) {
  if (result !== 0) throw new Error(lastError());
}

function applyLayer(layer) {
  if (layer.version === layerVersion) return;
  if (!layer.card && !layer.image) throw new Error("the layer was not received; choose it again");
  if (layer.card) {
    check(api._spumora_use_card(playground, layer.card[0], layer.card[1]));
  } else {
    const { width, height, pixels } = layer.image;
    const address = api._malloc(pixels.byteLength);
    if (!address) throw new Error("image: out of memory for " + width + "x" + height);
    try {
      api.HEAPU8.set(new Uint8Array(pixels), address);
      check(api._spumora_use_image(playground, address, width, height));
    } finally {
      api._free(address);
    }
  }
  layerVersion = layer.version;
}

function applySettings(settings) {
  for (const [index, value] of settings.controls)
    check(api._spumora_set_control(playground, index, value));
  check(api._spumora_set_frame_rate(playground, settings.timeScale, settings.frameStep));
  check(api._spumora_set_render(playground, settings.depth, settings.shutterAngle,
                                settings.highQuality ? 1 : 0));
  check(api._spumora_set_background(playground, settings.background, settings.colour));
}

function render(message) {
  try {
    applyLayer(message.layer);
    applySettings(message.settings);
    const start = performance.now();
    check(api._spumora_render_frame(playground, message.frame));
    const renderMs = performance.now() - start;
    const width = api._spumora_frame_width(playground);
    const height = api._spumora_frame_height(playground);
    const pixelsStart = performance.now();
    const address = api._spumora_frame_rgba8(playground);
    if (!address) throw new Error(lastError());
    const pixelsMs = performance.now() - pixelsStart;
    const pixels = api.HEAPU8.slice(address, address + width * height * 4).buffer;
    postMessage({ type: "frame", id: message.id, frame: message.frame, width, height, pixels,
                  renderMs, pixelsMs }, [pixels]);
  } catch (error) {
    postMessage({ type: "error", id: message.id, message: String(error.message || error) });
  }
}

onmessage = (event) => {
  if (api) render(event.data);
  else waiting.push(event.data);
};

createSpumora().then((module) => {
  api = module;
  playground = api._spumora_create();
  if (!playground) {
    postMessage({ type: "fatal", message: api.UTF8ToString(api._spumora_startup_error()) });
    return;
  }
  postMessage({ type: "ready",
                controls: JSON.parse(api.UTF8ToString(api._spumora_controls_json(playground))) });
  waiting.splice(0).forEach(render);
}, (error) => postMessage({ type: "fatal", message: "the module did not load: " + error }));
