// The page: builds the controls from what the module registered, keeps the settings, asks the
// render worker for one frame at a time (the latest settings win; never more than one frame in
// flight), draws the frames, plays them at the frame rate and copies the equivalent commands.
"use strict";
(function () {
  const { FRAME_RATES, renderCommand, frei0rParams } = self.SpumoraCommands;
  const $ = (id) => document.getElementById(id);
  const canvas = $("frame");
  const context = canvas.getContext("2d");
  const worker = new Worker("render_worker.js");

  let controls = [];
  const state = {
    controls: {},
    rate: FRAME_RATES.find((rate) => rate.text === "25"),
    depth: 8,
    shutterAngle: 0,
    highQuality: true,
    background: 1,
    colour: 0x203040,
    layer: { version: 0, card: [960, 540] },
    frame: 0,
    output: "spumora_####.png",
  };

  // What the page is doing, for the status line and for tests that drive it.
  const progress = {
    ready: false, busy: false, dirty: false, nextId: 1, shown: null, error: "", playing: false,
  };
  let lastRendered = null;  // the settings of the frame on the canvas, as JSON
  let playTimer = 0;

  function setStatus(text) {
    progress.error = text;
    $("status").textContent = text;
  }

  function settingsMessage() {
    return {
      controls: controls.map((control) => [control.index, state.controls[control.index]]),
      timeScale: state.rate.timeScale, frameStep: state.rate.frameStep,
      depth: state.depth, shutterAngle: state.shutterAngle, highQuality: state.highQuality,
      background: state.background, colour: state.colour,
    };
  }

  // The layer travels to the worker only when it changed (its version), as it can be large.
  let layerSent = -1;
  function requestFrame() {
    progress.dirty = true;
    if (!progress.ready || progress.busy) return;
    progress.dirty = false;
    progress.busy = true;
    const layer = state.layer.version === layerSent ? { version: state.layer.version }
                                                    : state.layer;
    layerSent = state.layer.version;
    const settings = settingsMessage();
    const id = progress.nextId++;
    progress.requested = { id, key: JSON.stringify([settings, state.layer.version, state.frame]) };
    worker.postMessage({ type: "render", id, frame: state.frame, settings, layer });
  }

  function showFrame(message) {
    if (canvas.width !== message.width || canvas.height !== message.height) {
      canvas.width = message.width;
      canvas.height = message.height;
    }
    const pixels = new Uint8ClampedArray(message.pixels);
    context.putImageData(new ImageData(pixels, message.width, message.height), 0, 0);
    progress.shown = message.frame;
    progress.renderMs = message.renderMs;
    progress.pixelsMs = message.pixelsMs;
    lastRendered = progress.requested.key;
    $("frame-time").textContent = "frame " + message.frame + " · effect " +
        message.renderMs.toFixed(1) + " ms + background " + message.pixelsMs.toFixed(1) + " ms · " +
        message.width + " × " + message.height + " · " + state.depth + " bits";
    setStatus("");
  }

  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === "ready") {
      controls = message.controls;
      buildControls();
      progress.ready = true;
      requestFrame();
      return;
    }
    if (message.type === "fatal") {
      setStatus(message.message);
      return;
    }
    progress.busy = false;
    if (message.type === "frame") {
      showFrame(message);
    } else {
      setStatus(message.message);
      layerSent = -1;  // the worker may have refused the layer: send it whole again
    }
    if (progress.playing) scheduleNextFrame(message.renderMs || 0);
    if (progress.dirty) requestFrame();
  };
  worker.onerror = (event) => setStatus("the render worker failed: " + event.message);

  // ---- controls, read from the module's registered controls
  function decimalsStep(decimals) {
    return decimals > 0 ? Math.pow(10, -decimals) : 1;
  }

  function sliderControl(control, box) {
    const row = document.createElement("div");
    row.className = "row";
    const name = document.createElement("span");
    name.textContent = control.name;
    const number = document.createElement("input");
    Object.assign(number, { type: "number", min: control.valid_min, max: control.valid_max,
                            step: "any", value: control.default });
    number.id = "control-" + control.index + "-value";
    const slider = document.createElement("input");
    Object.assign(slider, { type: "range", min: control.slider_min, max: control.slider_max,
                            step: decimalsStep(control.decimals), value: control.default });
    slider.id = "control-" + control.index;
    slider.setAttribute("aria-label", control.name);
    // The slider covers the usual range; the number takes any value the control accepts.
    const set = (value, from) => {
      if (!Number.isFinite(value) || value < control.valid_min || value > control.valid_max) {
        setStatus(control.name + ": " + from.value + " is not a value from " + control.valid_min +
                  " to " + control.valid_max);
        return;
      }
      state.controls[control.index] = value;
      if (from !== number) number.value = value;
      if (from !== slider) slider.value = value;
      changed();
    };
    slider.addEventListener("input", () => set(Number(slider.value), slider));
    number.addEventListener("change", () => set(Number(number.value), number));
    row.append(name, number);
    box.append(row, slider);
  }

  function popupControl(control, box) {
    const label = document.createElement("label");
    label.textContent = control.name + " ";
    const select = document.createElement("select");
    select.id = "control-" + control.index;
    control.choices.forEach((choice, i) => select.add(new Option(choice, String(i + 1))));
    select.value = String(control.default);
    select.addEventListener("change", () => {
      state.controls[control.index] = Number(select.value);
      changed();
    });
    label.append(select);
    box.append(label);
  }

  function buildControls() {
    const fieldset = $("controls");
    for (const control of controls) {
      state.controls[control.index] = control.default;
      const box = document.createElement("div");
      box.className = "control";
      (control.kind === "popup" ? popupControl : sliderControl)(control, box);
      fieldset.append(box);
    }
  }

  function changed() {
    requestFrame();
  }

  // ---- render settings
  for (const rate of FRAME_RATES) $("fps").add(new Option(rate.text + " fps", rate.text));
  $("fps").value = state.rate.text;
  $("fps").addEventListener("change", () => {
    state.rate = FRAME_RATES.find((rate) => rate.text === $("fps").value);
    changed();
  });
  $("depth").addEventListener("change", () => {
    state.depth = Number($("depth").value);
    changed();
  });
  $("shutter-angle").addEventListener("input", () => {
    state.shutterAngle = Number($("shutter-angle").value);
    $("shutter-angle-value").textContent = state.shutterAngle + "°";
    changed();
  });
  $("quality").addEventListener("change", () => {
    state.highQuality = $("quality").value === "high";
    changed();
  });
  $("background").addEventListener("change", () => {
    state.background = Number($("background").value);
    changed();
  });
  $("colour").addEventListener("input", () => {
    state.colour = parseInt($("colour").value.slice(1), 16);
    if (state.background === 2) changed();
  });

  // ---- frames and playing
  function goToFrame(frame) {
    state.frame = frame;
    $("frame-number").value = frame;
    $("frame-slider").value = frame % (Number($("frame-slider").max) + 1);
    changed();
  }
  $("frame-number").addEventListener("change", () => {
    const frame = Number($("frame-number").value);
    if (!Number.isInteger(frame) || frame < 0) {
      setStatus("frame " + $("frame-number").value + " is not a frame number from 0 on");
      return;
    }
    goToFrame(frame);
  });
  $("frame-slider").addEventListener("input", () => goToFrame(Number($("frame-slider").value)));

  // The next frame is due one frame duration after the last one started; a frame that takes
  // longer than that to render is followed at once, so playing never queues frames.
  function scheduleNextFrame(renderMs) {
    clearTimeout(playTimer);
    const frameMs = 1000 * state.rate.frameStep / state.rate.timeScale;
    playTimer = setTimeout(() => {
      if (!progress.playing) return;
      const last = Number($("frame-slider").max);
      goToFrame(state.frame === last ? 0 : state.frame + 1);
    }, Math.max(0, frameMs - renderMs));
  }
  $("play").addEventListener("click", () => {
    progress.playing = !progress.playing;
    $("play").textContent = progress.playing ? "Pause" : "Play";
    if (progress.playing && !progress.busy) scheduleNextFrame(0);
    if (!progress.playing) clearTimeout(playTimer);
  });

  // ---- the layer: the card, or an image that is dropped or chosen
  function useCard() {
    const [width, height] = $("card-size").value.split("x").map(Number);
    state.layer = { version: state.layer.version + 1, card: [width, height] };
    $("layer-name").textContent = "The built-in card, " + width + " × " + height;
    $("save-layer").hidden = true;
    changed();
  }
  $("card-size").addEventListener("change", useCard);
  $("use-card").addEventListener("click", useCard);

  // The file's own pixels: no colour management and straight alpha, as spumora-render reads it.
  async function useImage(file) {
    if (!/^image\/(png|jpeg)$/.test(file.type)) {
      setStatus(file.name + " is not a PNG or JPEG image (" + (file.type || "unknown type") + ")");
      return;
    }
    let bitmap;
    try {
      bitmap = await createImageBitmap(file, { colorSpaceConversion: "none",
                                               premultiplyAlpha: "none" });
    } catch (error) {
      setStatus(file.name + " cannot be read as an image: " + error.message);
      return;
    }
    const scratch = new OffscreenCanvas(bitmap.width, bitmap.height);
    const scratchContext = scratch.getContext("2d");
    scratchContext.drawImage(bitmap, 0, 0);
    const pixels = scratchContext.getImageData(0, 0, bitmap.width, bitmap.height).data.buffer;
    // spumora-render reads PNG, so a JPEG's command names the PNG that "Save the layer" writes.
    const pngName = file.type === "image/png" ? file.name : file.name.replace(/\.[^.]*$/, "") + ".png";
    state.layer = { version: state.layer.version + 1, fileName: pngName,
                    image: { width: bitmap.width, height: bitmap.height, pixels } };
    $("layer-name").textContent = file.name + ", " + bitmap.width + " × " + bitmap.height;
    const save = $("save-layer");
    save.download = pngName;
    save.href = URL.createObjectURL(await scratch.convertToBlob({ type: "image/png" }));
    save.hidden = false;
    changed();
  }
  const dropZone = $("drop-zone");
  dropZone.addEventListener("dragover", (event) => {
    event.preventDefault();
    dropZone.classList.add("over");
  });
  dropZone.addEventListener("dragleave", () => dropZone.classList.remove("over"));
  dropZone.addEventListener("drop", (event) => {
    event.preventDefault();
    dropZone.classList.remove("over");
    const file = event.dataTransfer.files[0];
    if (file) useImage(file);
  });
  $("image-file").addEventListener("change", () => {
    const file = $("image-file").files[0];
    if (file) useImage(file);
  });

  // ---- copying the equivalent commands
  async function copy(text) {
    $("copied").textContent = text;
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      setStatus("the clipboard refused the text (" + error.message + "); it is shown below");
    }
  }
  $("copy-command").addEventListener("click", () => copy(renderCommand(state, controls)));
  $("copy-frei0r").addEventListener("click", () => copy(frei0rParams(state, controls)));

  // For tests and scripts: whether the canvas shows the current settings, and what is wrong.
  self.playgroundStatus = () => ({
    ready: progress.ready,
    idle: progress.ready && !progress.busy && !progress.dirty,
    current: lastRendered !== null && progress.requested &&
             lastRendered === progress.requested.key && !progress.dirty && !progress.busy,
    frame: progress.shown,
    renderMs: progress.renderMs,
    pixelsMs: progress.pixelsMs,
    playing: progress.playing,
    error: progress.error,
  });
})();
