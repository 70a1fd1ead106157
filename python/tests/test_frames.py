"""Frames rendered by the module equal spumora-render's files of the same frames and settings,
at every depth, with controls, keyframes, motion blur and backgrounds; in any order and on
several threads."""

import random
import threading

import numpy as np
import pytest

import spumora
from conftest import as_float, layer16, render_cli, write_png

FRAMES = [0, 3, 7]

# (name, Effect keywords, the same for spumora-render)
SETTINGS = [
    ("defaults", {}, []),
    (
        "keyframes",
        {"bubble_amount": {0: 40, 6: 400}, "bubble_speed": [(0, 1), (7, 5)],
         "reflection_type": {0: "liquid", 3: "metal"}, "shading_type": "fade_outwards",
         "bubble_size": 7.5},
        ["--bubble-amount", "0:40,6:400", "--bubble-speed", "0:1,7:5",
         "--reflection-type", "0:liquid,3:metal", "--shading-type", "fade-outwards",
         "--bubble-size", "7.5"],
    ),
    (
        "blur",
        {"fps": "30000/1001", "shutter_angle": 180, "wobble_amplitude": 40,
         "wobble_frequency": {0: 1, 7: 3}, "bubble_amount": 300},
        ["--fps", "30000/1001", "--shutter-angle", "180", "--wobble-amplitude", "40",
         "--wobble-frequency", "0:1,7:3", "--bubble-amount", "300"],
    ),
    (
        "looks",
        {"bubble_amount": 300, "seed": 6, "size_variation": {0: 0.2, 7: 1},
         "wobble_variation": 0.5, "tint_amount": 0.6, "tint_red": 1, "rim_highlight": {0: 0.3, 7: 1},
         "rim_angle": 90, "emitter_left": 0.1, "emitter_bottom": 0.7},
        ["--bubble-amount", "300", "--seed", "6", "--size-variation", "0:0.2,7:1",
         "--wobble-variation", "0.5", "--tint-amount", "0.6", "--tint-red", "1",
         "--rim-highlight", "0:0.3,7:1", "--rim-angle", "90", "--emitter-left", "0.1",
         "--emitter-bottom", "0.7"],
    ),
]

DEPTHS = [(8, np.uint8), (16, np.uint16), (32, np.float32)]


def layer_at(depth):
    """The layer the renderer reads (16-bit for 16 and float, 8-bit for 8), and the same as the
    array the module takes."""
    image16 = layer16()
    if depth == 8:
        return (image16 >> 8).astype(np.uint8), np.ascontiguousarray((image16 >> 8).astype(np.uint8))
    return image16, image16 if depth == 16 else as_float(image16)


@pytest.mark.parametrize("depth,dtype", DEPTHS, ids=["8", "16", "float"])
@pytest.mark.parametrize("name,keywords,options", SETTINGS, ids=[s[0] for s in SETTINGS])
def test_frames_equal_the_renderers(renderer, tmp_path, depth, dtype, name, keywords, options):
    file_pixels, image = layer_at(depth)
    png = tmp_path / "layer.png"
    write_png(png, file_pixels)
    want = render_cli(tmp_path, png, FRAMES, depth, options)
    effect = spumora.Effect(**keywords)
    for frame in FRAMES:
        got = effect.render(frame, image)
        assert got.dtype == dtype and got.shape == image.shape
        assert np.array_equal(got.view(np.uint8), want[frame].view(np.uint8)), f"frame {frame}"


# (background for the module, for spumora-render)
BACKGROUNDS = [("input", "input"), ("#203040", "#203040"), ((32, 48, 64), "#203040")]


@pytest.mark.parametrize("depth,dtype", DEPTHS[:2], ids=["8", "16"])
@pytest.mark.parametrize("background,option", BACKGROUNDS, ids=["input", "hex", "tuple"])
def test_backgrounds_equal_the_renderers(renderer, tmp_path, depth, dtype, background, option):
    file_pixels, image = layer_at(depth)
    png = tmp_path / "layer.png"
    write_png(png, file_pixels)
    want = render_cli(tmp_path, png, [4], depth, ["--background", option])
    got = spumora.Effect().render(4, image, background=background)
    assert np.array_equal(got, want[4])


def test_rgb_images_are_opaque_and_laid_over_themselves(renderer, tmp_path):
    image = np.ascontiguousarray((layer16(channels=3) >> 8).astype(np.uint8))
    png = tmp_path / "layer.png"
    write_png(png, image)
    want = render_cli(tmp_path, png, [2], 8, ["--bubble-amount", "500", "--background", "input"])
    effect = spumora.Effect(bubble_amount=500)
    got = effect.render(2, image)
    assert got.shape == image.shape
    assert np.array_equal(got, want[2][..., :3])
    # With an RGBA out=, the alpha the background leaves (opaque).
    rgba = effect.render(2, image, out=np.empty(image.shape[:2] + (4,), np.uint8),
                         background="input")
    assert np.array_equal(rgba, want[2])
    # Transparent: the bubbles' own alpha, the mask a node passes on.
    (tmp_path / "alone").mkdir()
    want_alone = render_cli(tmp_path / "alone", png, [2], 8, ["--bubble-amount", "500"])
    alone = effect.render(2, image, out=np.empty(image.shape[:2] + (4,), np.uint8))
    assert np.array_equal(alone, want_alone[2])


def in_order(effect, image, frames):
    return {f: effect.render(f, image) for f in sorted(frames)}


ANIMATED = {"bubble_speed": {0: 1, 30: 6}, "wobble_frequency": {0: 2, 30: 0.5}, "bubble_amount": 400}


LOOKS = {"bubble_amount": 400, "seed": {0: 0, 20: 9}, "emitter_right": {0: 1, 39: 0.4},
         "tint_amount": {0: 0, 39: 1}, "size_variation": {0: 1, 39: 0}}


@pytest.mark.parametrize("keywords", [ANIMATED, {"bubble_amount": 400}, dict(ANIMATED, **LOOKS)],
                         ids=["animated", "constant", "looks"])
def test_any_order_gives_the_in_order_frames(keywords):
    image = np.ascontiguousarray((layer16() >> 8).astype(np.uint8))
    frames = list(range(0, 40, 3)) + [-2]
    want = in_order(spumora.Effect(**keywords), image, frames)
    shuffled = frames[:]
    random.Random(7).shuffle(shuffled)
    effect = spumora.Effect(**keywords)
    for frame in shuffled + list(reversed(frames)):
        assert np.array_equal(effect.render(frame, image), want[frame]), f"frame {frame}"


def test_four_threads_on_one_effect_give_the_in_order_frames():
    image = as_float(layer16())
    frames = list(range(24))
    want = in_order(spumora.Effect(**ANIMATED), image, frames)
    effect = spumora.Effect(**ANIMATED)
    got = {}
    order = frames * 2
    random.Random(3).shuffle(order)
    lock = threading.Lock()
    barrier = threading.Barrier(4)

    def work(share):
        barrier.wait()
        for frame in share:
            out = effect.render(frame, image)
            with lock:
                got.setdefault(frame, []).append(out)

    threads = [threading.Thread(target=work, args=(order[i::4],)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for frame in frames:
        for out in got[frame]:
            assert np.array_equal(out.view(np.uint32), want[frame].view(np.uint32)), frame


@pytest.mark.parametrize("threads", [1, 4])
def test_frames_renders_in_order_from_start(threads):
    images = [np.ascontiguousarray((layer16() >> s).astype(np.uint16)) for s in range(6)]
    effect = spumora.Effect(threads=threads, **ANIMATED)
    reference = spumora.Effect(**ANIMATED)
    want = [reference.render(5 + i, image) for i, image in enumerate(images)]
    got = list(effect.frames(iter(images), start=5))
    assert len(got) == len(want)
    for a, b in zip(got, want):
        assert np.array_equal(a, b)


def test_out_may_be_the_image_itself():
    image = np.ascontiguousarray((layer16() >> 8).astype(np.uint8))
    want = spumora.Effect().render(3, image)
    same = image.copy()
    result = spumora.Effect().render(3, same, out=same)
    assert result is same and np.array_equal(same, want)
