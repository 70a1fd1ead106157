// The text of what the page shows, for other tools: the spumora-render command line that renders
// the same frame, and the frei0r filter_params list (ffmpeg's positional form). Pure functions of
// the page's settings and the module's registered controls, so Node can test them too.
"use strict";
(function (exports) {
  // The rates the page offers: spumora-render's --fps text, and the rate as a fraction.
  const FRAME_RATES = [
    { text: "23.976", timeScale: 24000, frameStep: 1001 },
    { text: "24", timeScale: 24, frameStep: 1 },
    { text: "25", timeScale: 25, frameStep: 1 },
    { text: "29.97", timeScale: 30000, frameStep: 1001 },
    { text: "30", timeScale: 30, frameStep: 1 },
    { text: "50", timeScale: 50, frameStep: 1 },
    { text: "59.94", timeScale: 60000, frameStep: 1001 },
    { text: "60", timeScale: 60, frameStep: 1 },
  ];

  // One word for a POSIX shell: plain words as they are (a '#' starts a comment only at the start
  // of a word), anything else in single quotes.
  function shellWord(text) {
    if (/^[A-Za-z0-9_@%+=:,./-][A-Za-z0-9_@%+=:,./#-]*$/.test(text)) return text;
    return "'" + text.replace(/'/g, "'\\''") + "'";
  }

  function hexColour(rgb) {
    return "#" + rgb.toString(16).padStart(6, "0");
  }

  // spumora-render's arguments for `state` (see playground.js), defaults of the renderer left out.
  function renderArguments(state, controls) {
    const args = [];
    if (state.layer.card) args.push("--card", state.layer.card[0] + "x" + state.layer.card[1]);
    // A name that starts with '-' would be taken for an option.
    else args.push("-i", (state.layer.fileName.startsWith("-") ? "./" : "") + state.layer.fileName);
    args.push("-f", String(state.frame));
    if (state.rate.text !== "25") args.push("--fps", state.rate.text);
    if (state.depth !== 8) args.push("--depth", String(state.depth));
    if (state.shutterAngle !== 0) args.push("--shutter-angle", String(state.shutterAngle));
    if (!state.highQuality) args.push("--quality", "draft");
    if (state.background === 1) args.push("--background", "input");
    if (state.background === 2) args.push("--background", hexColour(state.colour));
    for (const control of controls) {
      const value = state.controls[control.index];
      if (value === control.default) continue;
      const text = control.kind === "popup" ? control.choice_keys[value - 1] : String(value);
      // A negative value joined to its option, so that it cannot be read as an option itself.
      if (text.startsWith("-")) args.push(control.option + "=" + text);
      else args.push(control.option, text);
    }
    args.push("-o", state.output);
    return args;
  }

  function renderCommand(state, controls) {
    return ["spumora-render"].concat(renderArguments(state, controls)).map(shellWord).join(" ");
  }

  // A double in [0, 1] with ten decimals, enough for every 16.16 step of the widest range.
  function unit(value) {
    const text = Math.min(1, Math.max(0, value)).toFixed(10).replace(/0+$/, "");
    return text.endsWith(".") ? text.slice(0, -1) : text;
  }

  function position(state, control) {
    const value = state.controls[control.index] ?? control.default;
    if (control.kind === "popup") return unit((value - 1) / (control.choices.length - 1));
    return unit((value - control.valid_min) / (control.valid_max - control.valid_min));
  }

  // The frei0r filter's parameters in order: each of the effect's controls over its valid range
  // (a pop-up's choice k of N at (k - 1) / (N - 1)), then shutter angle over 720 degrees, high
  // quality as y or n, the frame rate as a fraction and the time unit; then, only when one of
  // them is not at its default, natural_units off and the look controls over their ranges.
  function frei0rParams(state, controls) {
    const own = controls.filter((control) => !(control.look >= 0));
    const looks = controls.filter((control) => control.look >= 0);
    const values = own.map((control) => position(state, control));
    values.push(unit(state.shutterAngle / 720), state.highQuality ? "y" : "n");
    const rate = state.rate.frameStep === 1 ? String(state.rate.timeScale)
                                            : state.rate.timeScale + "/" + state.rate.frameStep;
    values.push(rate, "auto");
    const looksSet = looks.some((control) => {
      const value = state.controls[control.index];
      return value !== undefined && value !== control.default;
    });
    if (looksSet) {
      values.push("n");
      for (const control of looks) values.push(position(state, control));
    }
    return values.join("|");
  }

  exports.FRAME_RATES = FRAME_RATES;
  exports.shellWord = shellWord;
  exports.renderArguments = renderArguments;
  exports.renderCommand = renderCommand;
  exports.frei0rParams = frei0rParams;
})(typeof module !== "undefined" ? module.exports : (self.SpumoraCommands = {}));
