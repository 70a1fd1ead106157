"""A clip through PyAV frame by frame, as the README shows it, equals spumora-render's render of
the same clip."""

import subprocess

import av
import numpy as np

import spumora
from conftest import layer8

FRAMES = 6
SETTINGS = {"bubble_amount": {0: 100, 5: 600}, "bubble_speed": {0: 2, 5: 4}}
OPTIONS = ["--bubble-amount", "0:100,5:600", "--bubble-speed", "0:2,5:4"]


def write_clip(path, frames, rate=25):
    """A lossless RGBA clip (FFV1 in Matroska) of the frames."""
    with av.open(str(path), "w") as container:
        stream = container.add_stream("ffv1", rate=rate)
        stream.width, stream.height = frames[0].shape[1], frames[0].shape[0]
        stream.pix_fmt = "bgra"
        for image in frames:
            frame = av.VideoFrame.from_ndarray(image, format="rgba")
            container.mux(stream.encode(frame))
        container.mux(stream.encode(None))


def read_clip(path):
    with av.open(str(path)) as container:
        return [f.to_ndarray(format="rgba") for f in container.decode(video=0)]


def test_a_pyav_round_trip_equals_the_renderers_clip(renderer, tmp_path):
    base = layer8()
    plates = [np.ascontiguousarray(np.roll(base, 3 * i, axis=1)) for i in range(FRAMES)]
    clip = tmp_path / "plate.mkv"
    write_clip(clip, plates)
    want = tmp_path / "want.mkv"
    subprocess.run([renderer, "-q", "-i", str(clip), "-o", str(want)] + OPTIONS, check=True,
                   stderr=subprocess.PIPE)

    effect = spumora.Effect(fps=25, threads=2, **SETTINGS)
    got = tmp_path / "got.mkv"
    with av.open(str(clip)) as source, av.open(str(got), "w") as target:
        video = source.streams.video[0]
        stream = target.add_stream("ffv1", rate=video.average_rate)
        stream.width, stream.height, stream.pix_fmt = video.width, video.height, "bgra"
        images = (f.to_ndarray(format="rgba") for f in source.decode(video))
        for image in effect.frames(images):
            target.mux(stream.encode(av.VideoFrame.from_ndarray(image, format="rgba")))
        target.mux(stream.encode(None))

    wanted, rendered = read_clip(want), read_clip(got)
    assert len(wanted) == len(rendered) == FRAMES
    for i, (a, b) in enumerate(zip(rendered, wanted)):
        assert np.array_equal(a, b), f"frame {i}"
