#!/usr/bin/env python3
"""Kdenlive's description of the filter, read by Kdenlive 22.12's rules.

Kdenlive 22.12 (Debian 12), as its panel and saved projects show:
  - a number (animated, constant, double) is shown as the stored value times `factor` (1 when
    absent); `offset` is ignored;
  - a typed number is stored as typed / factor to six significant digits (Qt's default
    QString::number); an untouched animated number keeps the description's default text, a
    constant one is stored to six digits; animated values are stored as `00:00:00.000=VALUE`;
  - a list stores the paramlist entry of the choice shown, a bool 0 or 1;
  - a fixed or hidden parameter is stored as a number: a text such as "s" becomes 0.

Checked: every slider and pop-up shows the effect's own default, range and choices (as
spumora-render --list-controls reports what the effect registers), and the values Kdenlive
stores for the defaults and for typed values render through melt as spumora-render renders
those values.

Usage: kdenlive_test.py DESCRIPTION SPUMORA_RENDER FILTER_DIR
Exits 77 (skipped) when melt or ffmpeg is not installed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

NUMBER_TYPES = ("animated", "constant", "double")
W, H, N = 320, 240, 5


def qt_number(value):
    """QString::number(double): six significant digits."""
    return "%.6g" % value


def factor_of(param):
    return float(param.get("factor", "1"))


def shown_default(param):
    """What the panel shows for a parameter the project does not set."""
    kind = param.get("type")
    if kind in NUMBER_TYPES:  # held within the panel's range
        shown = float(param.get("default")) * factor_of(param)
        return min(max(shown, float(param.get("min"))), float(param.get("max")))
    if kind == "list":
        entries = param.get("paramlist").split(";")
        names = param.findtext("paramlistdisplay").split(",")
        return names[entries.index(param.get("default"))]
    return param.get("default")


def stored(param, typed=None):
    """The property Kdenlive writes into the project (and sets on the MLT filter)."""
    kind = param.get("type")
    if kind in NUMBER_TYPES:
        if typed is None:
            value = param.get("default") if kind == "animated" else qt_number(float(param.get("default")))
        else:
            value = qt_number(typed / factor_of(param))
        return "00:00:00.000=" + value if kind == "animated" else value
    if kind == "list":
        if typed is None:
            return param.get("default")
        names = param.findtext("paramlistdisplay").split(",")
        return param.get("paramlist").split(";")[names.index(typed)]
    if kind == "bool":
        return param.get("default") if typed is None else ("1" if typed else "0")
    if kind in ("fixed", "hidden"):
        try:
            return qt_number(float(param.get("default")))
        except ValueError:
            return "0"
    raise ValueError("no Kdenlive rule for type " + kind)


def effect_controls(render):
    """The controls as spumora-render --list-controls reports what the effect registers."""
    text = subprocess.run([render, "--list-controls"], check=True, capture_output=True,
                          text=True).stdout
    controls = {}
    for block in re.split(r"\n(?=  \d+  )", text)[1:]:
        name = re.match(r"  \d+  (.+)", block).group(1).strip()
        fields = dict(re.findall(r"^    (\w+)\s+(.*)$", block, re.M))
        controls[name] = fields
    return controls


def check_panel(params, controls):
    failures = []
    for name, fields in controls.items():
        param = params.get(name)
        if param is None:
            failures.append(f"{name}: not in the description")
            continue
        shown = shown_default(param)
        if fields["type"] == "fixed slider":
            low, high = (float(x) for x in fields["valid"].split(" to "))
            want = float(fields["default"])
            if param.get("type") != "animated":
                failures.append(f"{name}: type {param.get('type')}, not animated (keyframable)")
            shown = round(shown, int(param.get("decimals", "0")))  # as the panel writes it
            if shown != want:
                failures.append(f"{name}: the panel shows {shown:g}, the effect's default is {want:g}")
            # The panel's range is min..max in shown units.
            if (float(param.get("min")), float(param.get("max"))) != (low, high):
                failures.append(f"{name}: the panel's range {param.get('min')}..{param.get('max')} "
                                f"is not the effect's {low:g}..{high:g}")
        else:
            choices = [c.split(" ", 1)[1] for c in fields["choices"].split(", ")]
            default = re.match(r"\d+ \((.*)\)", fields["default"]).group(1)
            names = param.findtext("paramlistdisplay").split(",")
            if names != choices:
                failures.append(f"{name}: the pop-up offers {names}, the effect {choices}")
            if shown != default:
                failures.append(f"{name}: the pop-up shows {shown}, the effect's default is {default}")
    return failures


def melt_render(props, clip, output, env):
    """melt 7.12 now and then writes no frame and exits 0, or hangs before its first frame: such
    a start is tried again (frames that come out different never are)."""
    for attempt in range(5):
        if os.path.exists(output):
            os.remove(output)
        try:
            melt = subprocess.run(
                ["melt", "-silent", "-profile", "atsc_720p_25", clip, "-filter", "frei0r.spumora",
                 *props, "-consumer", f"avformat:{output}", "f=rawvideo", "vcodec=rawvideo",
                 "pix_fmt=rgba", f"width={W}", f"height={H}", "an=1", "real_time=-1"],
                env=env, capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            print(f"melt hung (start {attempt + 1}); once more")
            continue
        if melt.returncode == 0 and os.path.exists(output) and os.path.getsize(output) > 0:
            return melt
        print(f"melt: exit status {melt.returncode}, no frames (start {attempt + 1}); once more")
    return melt


def main():
    description, render, filter_dir = sys.argv[1:4]
    for tool in ("melt", "ffmpeg"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed (bash scripts/install-deps.sh installs it)")
            return 77
    root = ET.parse(description).getroot()
    by_property = {p.get("name"): p for p in root.iter("parameter")}
    by_title = {p.findtext("name"): p for p in root.iter("parameter") if p.findtext("name")}
    failures = check_panel(by_title, effect_controls(render))

    # Values typed into the panel, and spumora-render's options for the same values.
    typed = {
        "Bubble Amount": 200, "Bubble Speed": -2.5, "Wobble Amplitude": 20,
        "Wobble Frequency": 2, "Bubble Size": 7, "Reflection Type": "Metal",
        "Shading Type": "Darken", "Shutter Angle": 180, "Project Frame Rate": "25",
    }
    typed_options = ["--bubble-amount", "200", "--bubble-speed", "-2.5", "--wobble-amplitude", "20",
                     "--wobble-frequency", "2", "--bubble-size", "7", "--reflection-type", "metal",
                     "--shading-type", "darken", "--shutter-angle", "180"]
    cases = {
        "defaults": ({}, []),
        "typed": (typed, typed_options),
    }

    with tempfile.TemporaryDirectory() as tmp:
        lib = os.path.join(tmp, "lib")
        os.mkdir(lib)
        shutil.copy(os.path.join(filter_dir, "spumora.so"), lib)
        env = dict(os.environ, FREI0R_PATH=lib, HOME=tmp)
        quiet = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"]
        source = ["-f", "lavfi", "-i", f"testsrc2=size={W}x{H}:rate=25", "-frames:v", str(N)]
        subprocess.run(quiet + source + ["-c:v", "png", f"{tmp}/in.mov"], check=True)
        subprocess.run(quiet + source + ["-start_number", "0", f"{tmp}/in_%04d.png"], check=True)
        for case, (values, options) in cases.items():
            props = []
            for name, param in by_property.items():
                title = param.findtext("name")
                props.append(f"{name}={stored(param, values.get(title))}")
            melt = melt_render(props, f"{tmp}/in.mov", f"{tmp}/{case}.melt.rgba", env)
            told = [line for line in melt.stderr.splitlines() if line.startswith("spumora:")]
            if melt.returncode != 0 or told:
                failures.append(f"{case}: melt {' '.join(props)}: exit {melt.returncode}, {told}")
            subprocess.run([render, "-q", "-i", f"{tmp}/in_####.png", "-o",
                            f"{tmp}/{case}_####.png", "-f", f"0-{N - 1}", "--fps", "25", *options],
                           check=True)
            subprocess.run(quiet + ["-start_number", "0", "-i", f"{tmp}/{case}_%04d.png",
                                    "-pix_fmt", "rgba", "-f", "rawvideo", f"{tmp}/{case}.rgba"],
                           check=True)
            with open(f"{tmp}/{case}.rgba", "rb") as f:
                want = f.read()
            got = b""
            if os.path.exists(f"{tmp}/{case}.melt.rgba"):
                with open(f"{tmp}/{case}.melt.rgba", "rb") as f:
                    got = f.read()
            if got != want or len(want) != N * W * H * 4:
                failures.append(f"{case}: melt with Kdenlive's stored values ({' '.join(props)}) "
                                "does not render as spumora-render with those values")

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("Kdenlive 22.12 shows the effect's defaults, and what it stores renders as typed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
