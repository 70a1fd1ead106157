#!/usr/bin/env python3
"""The playground page in headless Chromium, driven through chromedriver's WebDriver interface.

Serves the built page on 127.0.0.1, sets controls through the page's own inputs, and compares the
canvas with spumora-render of the same frame and settings, byte for byte at 8 bits: settings the
test writes out itself, the command the page copies (run as a user would), and a dropped image.
Checks that play advances frames and pause stops them, and takes the README's screenshot.

Usage: playground_test.py --playground DIR --renderer SPUMORA_RENDER [--screenshot FILE]
Exits 77 (skipped) without chromium, chromedriver or the native renderer.
"""
import argparse
import base64
import functools
import http.server
import json
import os
import shlex
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
import zlib

SKIP = 77


# ---- PNG, the renderer's output and the dropped image ----------------------------------------

def read_png(path):
    """(width, height, bit depth, RGBA samples as a list) of a non-interlaced RGB(A) PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG"
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert colour in (2, 6) and depth in (8, 16) and interlace == 0, header
    channels = 4 if colour == 6 else 3
    pixel_bytes = channels * depth // 8
    stride = width * pixel_bytes
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - pixel_bytes] if i >= pixel_bytes else 0
            up = previous[i]
            corner = previous[i - pixel_bytes] if i >= pixel_bytes else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    samples = []
    for line in rows:
        values = line if depth == 8 else struct.unpack(">%dH" % (len(line) // 2), line)
        for x in range(width):
            pixel = list(values[x * channels:(x + 1) * channels])
            samples.extend(pixel + ([] if channels == 4 else [(1 << depth) - 1]))
    return width, height, depth, samples


def write_png(path, width, height, rgb):
    """An 8-bit RGB PNG without colour chunks, so every decoder gives the same bytes."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\x00" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def plate(width, height):
    """A test image unlike the card: rings and a diagonal ramp."""
    rgb = bytearray()
    for y in range(height):
        for x in range(width):
            ring = ((x - width // 3) ** 2 + (y - height // 2) ** 2) // 97 % 2
            rgb += bytes(((x * 255) // width, 200 * ring + 30, ((x + y) * 7) & 255))
    return bytes(rgb)


# ---- the browser ------------------------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    """The few W3C WebDriver commands the test needs, over chromedriver's HTTP interface."""

    def __init__(self, chromedriver, chromium, profile):
        self.port = free_port()
        self.process = subprocess.Popen([chromedriver, "--port=%d" % self.port],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = "http://127.0.0.1:%d" % self.port
        deadline = time.time() + 30
        while True:
            try:
                if self.request("GET", "/status")["ready"]:
                    break
            except (urllib.error.URLError, ConnectionError):
                pass
            if time.time() > deadline:
                raise RuntimeError("chromedriver did not start")
            time.sleep(0.1)
        # The machine has no network: no background connections, no first-run or update checks.
        args = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--window-size=1440,960", "--user-data-dir=" + profile]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium does not start as root otherwise
        session = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {
            "browserName": "chrome", "goog:chromeOptions": {"binary": chromium, "args": args}}}})
        self.session = "/session/" + session["sessionId"]

    def request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=120) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            raise RuntimeError("WebDriver %s %s: %s" % (method, path, error.read().decode()[:2000]))

    def command(self, method, path, body=None):
        return self.request(method, self.session + path, body)

    def run(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def click(self, selector):
        element = self.command("POST", "/element", {"using": "css selector", "value": selector})
        self.command("POST", "/element/%s/click" % next(iter(element.values())), {})

    def quit(self):
        try:
            self.request("DELETE", self.session)
        finally:
            self.process.terminate()
            self.process.wait(timeout=30)


class Page:
    def __init__(self, driver, url):
        self.driver = driver
        driver.command("POST", "/url", {"url": url})
        self.wait_current()
        # The copy buttons' text, captured where the clipboard would take it.
        driver.run("window.copiedTexts = [];"
                   "Object.defineProperty(navigator, 'clipboard', {value: {writeText:"
                   " async (text) => { window.copiedTexts.push(text); }}});")

    def status(self):
        return self.driver.run("return playgroundStatus();")

    def wait_current(self, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            status = self.status()
            if status and status["current"]:
                return status
            if status and status["error"] and status["idle"]:
                raise AssertionError("the page reports: " + status["error"])
            time.sleep(0.05)
        raise AssertionError("the page did not render in %d s: %s" % (timeout, self.status()))

    def set(self, element_id, value, event="change"):
        self.driver.run("const e = document.getElementById(arguments[0]); e.value = arguments[1];"
                        "e.dispatchEvent(new Event(arguments[2], {bubbles: true}));",
                        element_id, str(value), event)

    def apply(self, settings):
        """Settings as the case tables write them, through the page's inputs."""
        for key, value in settings.items():
            if key == "card":
                self.set("card-size", value)
            elif key == "frame":
                self.set("frame-number", value)
            elif key == "fps":
                self.set("fps", value)
            elif key == "depth":
                self.set("depth", value)
            elif key == "shutter":
                self.set("shutter-angle", value, "input")
            elif key == "quality":
                self.set("quality", value)
            elif key == "background":
                self.set("background", {"transparent": 0, "input": 1, "colour": 2}[value])
            elif key == "colour":
                self.set("colour", value, "input")
            elif isinstance(key, int):  # a control: sliders by number, pop-ups by choice
                is_popup = self.driver.run("return document.getElementById('control-' + arguments[0])"
                                           ".tagName === 'SELECT';", key)
                self.set("control-%d" % key if is_popup else "control-%d-value" % key, value)
        return self.wait_current()

    def canvas(self):
        width, height, data = self.driver.run(
            "const c = document.getElementById('frame');"
            "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "let s = ''; for (let i = 0; i < d.length; i += 0x8000)"
            " s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));"
            "return [c.width, c.height, btoa(s)];")
        return width, height, base64.b64decode(data)

    def copied(self, button):
        self.driver.click(button)
        deadline = time.time() + 10
        while time.time() < deadline:
            texts = self.driver.run("return window.copiedTexts;")
            if texts:
                self.driver.run("window.copiedTexts = [];")
                shown = self.driver.run("return document.getElementById('copied').textContent;")
                assert shown == texts[-1], (shown, texts)
                return texts[-1]
            time.sleep(0.05)
        raise AssertionError(button + " copied nothing")


# ---- the comparisons --------------------------------------------------------------------------

OPTIONS = {1: "--bubble-amount", 2: "--bubble-speed", 3: "--wobble-amplitude", 4: "--wobble-frequency",
           5: "--bubble-size", 6: "--reflection-type", 7: "--shading-type"}


def reference_arguments(settings, layer_args):
    """spumora-render's arguments for the same settings, written by the test itself."""
    args = list(layer_args) + ["-f", str(settings.get("frame", 0)), "--threads", "1", "-q"]
    for key, option in (("fps", "--fps"), ("depth", "--depth"), ("shutter", "--shutter-angle"),
                        ("quality", "--quality"), ("background", "--background")):
        if key in settings:
            value = settings[key]
            args.append(option + "=" + (settings["colour"] if value == "colour" else str(value)))
    args += ["%s=%s" % (OPTIONS[k], v) for k, v in settings.items() if isinstance(k, int)]
    return args


def render(renderer, args, work, cwd=None):
    output = os.path.join(work, "reference.png")
    if os.path.exists(output):
        os.remove(output)
    subprocess.run([renderer] + args + ["-o", output], check=True, cwd=cwd or work)
    return read_png(output)


def run_copied(renderer, command, work, frame):
    """The copied line as a user runs it, in the folder of the layer file, by our renderer."""
    words = shlex.split(command)
    assert words[0] == "spumora-render", command
    subprocess.run([renderer] + words[1:] + ["-q"], check=True, cwd=work)
    output = os.path.join(work, words[words.index("-o") + 1].replace("####", "%04d" % frame))
    result = read_png(output)
    os.remove(output)
    return result


def compare(what, canvas, png, tolerance=0):
    width, height, pixels = canvas
    png_width, png_height, depth, samples = png
    assert (width, height) == (png_width, png_height), (what, width, height, png_width, png_height)
    if depth == 16:
        samples = [(value * 255 + 32767) // 65535 for value in samples]
    worst = max(abs(a - b) for a, b in zip(pixels, samples))
    if worst > tolerance:
        at = next(i for i, (a, b) in enumerate(zip(pixels, samples)) if abs(a - b) > tolerance)
        raise AssertionError("%s: pixel %d channel %d is %d in the browser and %d from spumora-render"
                             % (what, at // 4, at % 4, pixels[at], samples[at]))
    print("  %s: %dx%d equal%s" % (what, width, height, "" if tolerance == 0 else " within %d" % tolerance))


CARD = "320x180"
CASES = [
    ("defaults, over the layer", {"frame": 0, "background": "input"}, 0),
    ("frame 31, more and larger bubbles", {"frame": 31, "background": "input", 1: 400, 5: 6.5, 3: 25}, 0),
    ("metal, darken, falling, blur 180", {"frame": 12, "background": "colour", "colour": "#203a5c",
                                          6: 2, 7: 3, 2: -2.5, "shutter": 180}, 0),
    ("29.97 fps, lighten, draft blur 360", {"frame": 45, "fps": "29.97", "background": "input", 7: 2,
                                            "shutter": 360, "quality": "draft", 4: 2.5}, 0),
    ("float, fade outwards (8 bits from a 16-bit PNG)", {"frame": 7, "depth": 32, "background": "input", 7: 5}, 1),
]


def check_card_frames(page, renderer, work):
    print("card frames against spumora-render:")
    page.apply({"card": CARD})
    for name, settings, tolerance in CASES:
        page.apply(settings)
        canvas = page.canvas()
        compare(name, canvas, render(renderer, reference_arguments(settings, ["--card", CARD]), work), tolerance)
        command = page.copied("#copy-command")
        compare(name + ", the copied command", canvas,
                run_copied(renderer, command, work, settings["frame"]), tolerance)
        page.apply({key: value for key, value in [("depth", 8), ("shutter", 0), ("quality", "high"),
                                                  ("fps", "25")] if key in settings})
        page.apply({k: v for k, v in DEFAULTS.items() if k in settings})


DEFAULTS = {1: 150, 2: 1, 3: 10, 4: 1, 5: 4, 6: 1, 7: 4}


def check_dropped_image(page, renderer, work):
    print("a dropped image:")
    width, height = 256, 144
    name = "rings plate.png"
    path = os.path.join(work, name)
    write_png(path, width, height, plate(width, height))
    settings = {"frame": 20, "background": "input", 1: 300}
    page.apply(settings)
    card = page.canvas()
    drop(page, path, name)
    deadline = time.time() + 30
    while page.canvas()[:2] != (width, height):
        assert time.time() < deadline, "the dropped image was not used: " + str(page.status())
        time.sleep(0.1)
    page.wait_current()
    canvas = page.canvas()
    assert canvas[2] != card[2]
    compare("over the dropped image", canvas, render(renderer, reference_arguments(settings, ["-i", name]), work))
    command = page.copied("#copy-command")
    assert shlex.split(command)[1:3] == ["-i", name], command
    compare("the copied command with the image", canvas, run_copied(renderer, command, work, 20))
    page.driver.click("#use-card")
    page.apply(DEFAULTS)


def drop(page, path, name, kind="image/png"):
    page.driver.run(
        "const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));"
        "const transfer = new DataTransfer();"
        "transfer.items.add(new File([bytes], arguments[1], {type: arguments[2]}));"
        "document.getElementById('drop-zone').dispatchEvent("
        " new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));",
        base64.b64encode(open(path, "rb").read()).decode(), name, kind)


def check_refused_images(page, work):
    """Too wide an image and a file that is no image: a message, and the card renders after."""
    wide = os.path.join(work, "wide.png")
    write_png(wide, 8193, 1, bytes(8193 * 3))
    text = os.path.join(work, "notes.txt")
    open(text, "w").write("not an image")
    for path, name, kind, expected in (
            (wide, "wide.png", "image/png", "image: 8193x1 is not a size from 1x1 to 8192x8192"),
            (text, "notes.txt", "text/plain", "notes.txt is not a PNG or JPEG image (text/plain)"),
            (text, "fake.png", "image/png", "fake.png cannot be read as an image")):
        drop(page, path, name, kind)
        deadline = time.time() + 20
        while expected not in page.status()["error"]:
            assert time.time() < deadline, "no message '%s': %s" % (expected, page.status())
            time.sleep(0.05)
    page.driver.click("#use-card")
    page.wait_current()
    print("refused images: too wide, not an image, not decodable; the card again after them")


def check_frei0r_params(page):
    page.apply({1: 400, 6: 2, 7: 1, "shutter": 90})
    values = page.copied("#copy-frei0r").split("|")
    assert values[:7] == ["0.08", "0.5166666667", "0.0166666667", "0.02", "0.0612244898", "1", "0"], values
    assert values[7:] == ["0.125", "y", "25", "auto"], values
    page.apply(dict(DEFAULTS, shutter=0))
    print("frei0r filter_params: the controls over their ranges, then shutter, quality, rate, unit")


def check_frei0r_in_ffmpeg(page, renderer, work):
    """The copied filter_params in ffmpeg give the frame the copied command renders."""
    plugin = os.path.join(os.path.dirname(renderer), "frei0r-1", "spumora.so")
    ffmpeg = shutil.which("ffmpeg")
    if not (ffmpeg and os.path.exists(plugin)):
        print("frei0r in ffmpeg: not checked (no ffmpeg or no %s)" % plugin)
        return
    frame = 6
    settings = {"frame": frame, "background": "transparent", 1: 400, 6: 2, 7: 3, 2: 2.5, "shutter": 180}
    page.apply(settings)
    command = page.copied("#copy-command")
    params = page.copied("#copy-frei0r")
    expected = run_copied(renderer, command, work, frame)
    card = os.path.join(work, "card.png")
    subprocess.run([renderer, "--card", CARD, "--bubble-amount", "0", "--background", "input", "-q",
                    "-o", card], check=True)
    raw = os.path.join(work, "frei0r.rgba")
    environment = dict(os.environ, FREI0R_PATH=os.path.dirname(plugin))
    subprocess.run([ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-loop", "1",
                    "-framerate", "25", "-i", card, "-frames:v", str(frame + 1),
                    "-vf", "frei0r=filter_name=spumora:filter_params=" + params,
                    "-pix_fmt", "rgba", "-f", "rawvideo", raw], check=True, env=environment)
    width, height = (int(n) for n in CARD.split("x"))
    frames = open(raw, "rb").read()
    assert len(frames) == (frame + 1) * width * height * 4, len(frames)
    last = frames[frame * width * height * 4:]
    compare("frei0r in ffmpeg with the copied filter_params, frame %d" % frame,
            (width, height, last), expected)
    page.apply(dict(DEFAULTS, frame=0, background="input", shutter=0))


def check_refusal(page):
    page.set("control-1-value", 6000)
    message = page.status()["error"]
    assert "Bubble Amount: 6000 is not a value from 0 to 5000" in message, message
    page.set("control-1-value", 150)
    page.wait_current()


def check_play(page):
    page.apply({"frame": 0})
    page.driver.click("#play")
    start = time.time()
    seen = []
    while time.time() - start < 20 and (len(seen) < 6):
        frame = page.status()["frame"]
        if not seen or frame != seen[-1]:
            seen.append(frame)
        time.sleep(0.02)
    assert len(seen) >= 6 and seen == sorted(seen), "play showed frames %s" % seen
    page.driver.click("#play")
    time.sleep(0.3)
    paused = page.status()
    assert not paused["playing"], paused
    time.sleep(0.5)
    assert page.status()["frame"] == paused["frame"], "frames advanced after pause"
    label = page.driver.run("return document.getElementById('frame-time').textContent;")
    assert label.startswith("frame %d " % paused["frame"]), label
    print("play: frames %s in %.1f s, then paused at %d" % (seen, time.time() - start, paused["frame"]))


def measure_frame_time(page):
    """Informational: the effect's time for a 1280x720 default frame, and the background's."""
    page.apply({"card": "1280x720", "frame": 0, "background": "transparent"})
    effect, background = [], []
    for frame in range(1, 26):
        status = page.apply({"frame": frame})
        effect.append(status["renderMs"])
        background.append(status["pixelsMs"])
    median = lambda values: sorted(values)[len(values) // 2]
    print("1280x720 default frame in the browser: effect %.1f ms (median of %d; %.1f to %.1f), "
          "RGBA8 copy %.1f ms" % (median(effect), len(effect), min(effect), max(effect), median(background)))


def take_screenshot(page, path):
    # Frame 36 reached from frame 35, as when playing, so its time is a steady one.
    page.apply({"card": "960x540", "frame": 35, "background": "input", 1: 220, 5: 5.5, 3: 18})
    page.apply({"frame": 36})
    page.copied("#copy-command")
    png = base64.b64decode(page.driver.command("GET", "/screenshot"))
    with open(path, "wb") as out:
        out.write(png)
    print("screenshot: " + path)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--playground", required=True)
    parser.add_argument("--renderer", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    args.renderer = os.path.abspath(args.renderer)
    chromium = os.environ.get("SPUMORA_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    chromedriver = os.environ.get("SPUMORA_CHROMEDRIVER") or shutil.which("chromedriver")
    for what, found in (("chromium", chromium), ("chromedriver", chromedriver),
                        ("the native spumora-render", os.path.exists(args.renderer) and args.renderer)):
        if not found:
            print("skipped: no %s (install chromium and chromium-driver; build the linux preset)" % what)
            return SKIP

    handler = functools.partial(QuietHandler, directory=args.playground)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with tempfile.TemporaryDirectory(prefix="spumora-web-") as work:
        driver = WebDriver(chromedriver, chromium, os.path.join(work, "profile"))
        try:
            page = Page(driver, "http://127.0.0.1:%d/" % server.server_address[1])
            check_card_frames(page, args.renderer, work)
            check_dropped_image(page, args.renderer, work)
            check_refused_images(page, work)
            check_frei0r_params(page)
            check_frei0r_in_ffmpeg(page, args.renderer, work)
            check_refusal(page)
            check_play(page)
            measure_frame_time(page)
            if args.screenshot:
                take_screenshot(page, args.screenshot)
        finally:
            driver.quit()
            server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
