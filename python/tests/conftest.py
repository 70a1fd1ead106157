"""What the module's tests share: small layers written as PNG files, and spumora-render's frames
of them read back, to compare with what the module renders."""

import os
import struct
import subprocess
import zlib

import av
import numpy as np
import pytest

RENDER = os.environ.get("SPUMORA_RENDER", "")

WIDTH, HEIGHT = 64, 48


def layer16(width=WIDTH, height=HEIGHT, channels=4):
    """A 16-bit layer whose every sample differs from its neighbours', with alpha varying."""
    y, x = np.mgrid[0:height, 0:width]
    red = (x * 1021 + y * 37) % 65536
    green = (y * 1361 + x * 11) % 65536
    blue = ((x + y) * 797 + 12345) % 65536
    alpha = 65535 - ((x * y * 53) % 40000)
    planes = [red, green, blue, alpha][:channels]
    return np.ascontiguousarray(np.stack(planes, axis=-1).astype(np.uint16))


def layer8(width=WIDTH, height=HEIGHT, channels=4):
    return np.ascontiguousarray((layer16(width, height, channels) >> 8).astype(np.uint8))


def as_float(image16):
    """16-bit samples as the renderer reads them into float: v / 65535."""
    return (image16.astype(np.float64) / 65535.0).astype(np.float32)


def write_png(path, image):
    """An unfiltered PNG of an H x W x 3 or 4 uint8 or uint16 array."""
    height, width, channels = image.shape
    depth = 16 if image.dtype == np.uint16 else 8
    colour = 6 if channels == 4 else 2
    rows = image.astype(">u2" if depth == 16 else "u1").reshape(height, -1).view(np.uint8)
    raw = b"".join(b"\x00" + rows[y].tobytes() for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


def read_image(path, dtype):
    """The pixels of the renderer's PNG, decoded by FFmpeg through PyAV, as RGBA."""
    with av.open(str(path)) as container:
        frame = next(container.decode(video=0))
        return frame.to_ndarray(format="rgba64le" if dtype == np.uint16 else "rgba")


def read_raw_float(path):
    """The renderer's --raw-output of a float world, as RGBA."""
    with open(path, "rb") as f:
        header = f.readline().split()
        assert header[0] == b"spumora-raw" and header[1] == b"32", header
        width, height = int(header[2]), int(header[3])
        argb = np.frombuffer(f.read(), np.float32).reshape(height, width, 4)
    return np.ascontiguousarray(argb[..., [1, 2, 3, 0]])


def render_cli(tmp_path, layer_png, frames, depth, options=()):
    """spumora-render's frames of the layer, as {frame: RGBA array} at the depth's dtype."""
    out = tmp_path / "out"
    command = [RENDER, "-q", "--threads", "2", "-i", str(layer_png), "--depth", str(depth),
               "-f", f"{min(frames)}-{max(frames)}"]
    if depth == 32:
        command += ["--raw-output", str(out / "f_####.raw")]
    else:
        command += ["-o", str(out / "f_####.png")]
    subprocess.run(command + list(options), check=True, stderr=subprocess.PIPE)
    got = {}
    for frame in frames:
        if depth == 32:
            got[frame] = read_raw_float(out / f"f_{frame:04d}.raw")
        else:
            got[frame] = read_image(out / f"f_{frame:04d}.png", np.uint16 if depth == 16 else np.uint8)
    return got


@pytest.fixture(scope="session")
def renderer():
    if not RENDER or not os.access(RENDER, os.X_OK):
        pytest.skip("SPUMORA_RENDER does not name spumora-render (ctest sets it)")
    return RENDER
