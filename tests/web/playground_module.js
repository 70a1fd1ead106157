// Loads the playground's WebAssembly module under Node, with small helpers over its C API.
"use strict";
const fs = require("fs");
const path = require("path");

async function loadPlayground(directory) {
  const createSpumora = require(path.resolve(directory, "spumora.js"));
  // The module's own loader would fetch() the file, which Node's fetch cannot do for a path.
  const api = await createSpumora({
    wasmBinary: fs.readFileSync(path.resolve(directory, "spumora.wasm")),
    printErr: (text) => process.stderr.write(text + "\n"),
  });
  return api;
}

// A playground handle with its calls returning {ok, error}.
function wrap(api, handle) {
  const result = (status) => ({
    ok: status === 0,
    status,
    error: api.UTF8ToString(api._spumora_last_error(handle)),
  });
  return {
    handle,
    controls: () => JSON.parse(api.UTF8ToString(api._spumora_controls_json(handle))),
    setControl: (index, value) => result(api._spumora_set_control(handle, index, value)),
    setFrameRate: (scale, step) => result(api._spumora_set_frame_rate(handle, scale, step)),
    setRender: (depth, shutter, high) => result(api._spumora_set_render(handle, depth, shutter, high)),
    setBackground: (kind, rgb) => result(api._spumora_set_background(handle, kind, rgb)),
    useCard: (width, height) => result(api._spumora_use_card(handle, width, height)),
    render: (frame) => result(api._spumora_render_frame(handle, frame)),
    size: () => [api._spumora_frame_width(handle), api._spumora_frame_height(handle)],
    rgba8() {
      const [width, height] = this.size();
      const address = api._spumora_frame_rgba8(handle);
      return address ? api.HEAPU8.slice(address, address + width * height * 4) : null;
    },
    rgbaFloat() {
      const [width, height] = this.size();
      const address = api._spumora_frame_rgba_float(handle);
      return address ? api.HEAPF32.slice(address / 4, address / 4 + width * height * 4) : null;
    },
    destroy: () => api._spumora_destroy(handle),
  };
}

function createPlayground(api) {
  const handle = api._spumora_create();
  if (!handle) throw new Error("spumora_create: " + api.UTF8ToString(api._spumora_startup_error()));
  return wrap(api, handle);
}

module.exports = { loadPlayground, createPlayground, wrap };
