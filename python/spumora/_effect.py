"""The Python side of spumora: controls by their script names, checked on the way in, keyframes,
backgrounds and output arrays; the frames themselves are rendered by the compiled core."""

from __future__ import annotations

import collections
import concurrent.futures
import difflib
import fractions
import math
import numbers
import os
import re
from dataclasses import dataclass
from typing import Any, Iterable, Iterator, Mapping, Optional, Sequence, Tuple, Union

import numpy as np

from . import _spumora

_SHUTTER = "shutter_angle"


def _python_name(key: str) -> str:
    """The effect's key of a name ("bubble-amount", "fade-inwards") as a Python name."""
    return key.replace("-", "_")


@dataclass(frozen=True)
class Control:
    """One control ``Effect`` takes, as the effect registers it.

    ``name`` is the keyword (``bubble_amount``), ``label`` what the effect calls it
    (``Bubble Amount``). Sliders take numbers from ``min`` to ``max`` (``slider_min`` to
    ``slider_max`` is the range a panel shows); choices take one of ``choices`` by name (case,
    spaces, '-' and '_' alike) or by its number from 1. ``integrated`` controls (the speeds) are
    summed frame by frame, so a change reaches every later frame.
    """

    name: str
    label: str
    kind: str  # "slider" or "choice"
    default: Union[float, str]
    min: float
    max: float
    slider_min: float
    slider_max: float
    decimals: int
    choices: Tuple[str, ...]
    choice_labels: Tuple[str, ...]
    integrated: bool
    index: int  # the effect's parameter index; 0 for the shutter angle, which the host passes

    def accepted(self) -> str:
        """What the control accepts, in words."""
        if self.kind == "choice":
            names = ", ".join(repr(c) for c in self.choices)
            return f"one of {names} (or 1 to {len(self.choices)})"
        return f"a number from {self.min:g} to {self.max:g}"


def _controls() -> Tuple[Control, ...]:
    found = []
    for c in _spumora.controls():
        choice = c["kind"] == "choice"
        names = tuple(_python_name(key) for key in c["choice_keys"])
        found.append(
            Control(
                name=_python_name(c["key"]),
                label=c["name"],
                kind=c["kind"],
                default=names[int(c["default"]) - 1] if choice else float(c["default"]),
                min=float(c["min"]),
                max=float(c["max"]),
                slider_min=float(c["slider_min"]),
                slider_max=float(c["slider_max"]),
                decimals=int(c["decimals"]),
                choices=names,
                choice_labels=tuple(c["choices"]),
                integrated=bool(c["integrated"]),
                index=int(c["index"]),
            )
        )
    found.append(
        Control(
            name=_SHUTTER,
            label="Shutter Angle",
            kind="slider",
            default=0.0,
            min=0.0,
            max=float(_spumora.MAX_SHUTTER_DEGREES),
            slider_min=0.0,
            slider_max=360.0,
            decimals=1,
            choices=(),
            choice_labels=(),
            integrated=False,
            index=0,
        )
    )
    return tuple(found)


_CONTROLS = _controls()
_BY_NAME = {c.name: c for c in _CONTROLS}


def controls() -> Tuple[Control, ...]:
    """The controls ``Effect`` takes: the effect's own, as it registers them (names, ranges,
    defaults, choices), and the shutter angle of motion blur, in degrees."""
    return _CONTROLS


def _is_integer(value: Any) -> bool:
    return isinstance(value, numbers.Integral) and not isinstance(value, bool)


def _number(control: Control, value: Any, where: str) -> float:
    """A slider's value in its own units, checked against its range."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(
            f"{control.name}{where}: {value!r} is not a number; accepted: {control.accepted()}"
        )
    number = float(value)
    # The effect's own controls by the schema's rule; the shutter angle, which the host passes,
    # by its range.
    if control.index:
        accepted = _spumora.accepts(control.index, number)
    else:
        accepted = control.min <= number <= control.max
    if not accepted:
        raise ValueError(
            f"{control.name}{where}: {value!r} is outside its range; accepted: "
            f"{control.accepted()}"
        )
    return number


def _choice(control: Control, value: Any, where: str) -> float:
    """A choice's number from 1, from its name or number."""
    if isinstance(value, str):
        number = _spumora.choice(control.index, value)
        if number is not None:
            return float(number)
    elif _is_integer(value) and 1 <= value <= len(control.choices):
        return float(value)
    raise ValueError(f"{control.name}{where}: {value!r} is not a choice; accepted: {control.accepted()}")


def _keys(control: Control, given: Any) -> list:
    """[(frame, value)] in increasing frame order, each value in the control's own units."""
    if isinstance(given, Mapping):
        pairs = list(given.items())
    elif isinstance(given, (list, tuple)):
        pairs = list(given)
        for pair in pairs:
            if not isinstance(pair, (list, tuple)) or len(pair) != 2:
                raise TypeError(
                    f"{control.name}: keyframes are (frame, value) pairs, not {pair!r}; "
                    f"e.g. {control.name}=[(0, 1), (47, 4)] or {{0: 1, 47: 4}}"
                )
    else:
        pairs = [(0, given)]
        if isinstance(given, (np.ndarray,)) or given is None:
            raise TypeError(
                f"{control.name}: {given!r} is neither a value nor keyframes; accepted: "
                f"{control.accepted()}, or keyframes {{frame: value}} or [(frame, value), ...]"
            )
    if not pairs:
        raise ValueError(f"{control.name}: no keyframes; give a value or at least one key")
    keys = []
    for frame, value in pairs:
        if not _is_integer(frame):
            raise TypeError(f"{control.name}: the keyframe's frame {frame!r} is not a whole number")
        where = f" at frame {frame}" if len(pairs) > 1 or frame != 0 else ""
        convert = _choice if control.kind == "choice" else _number
        keys.append((int(frame), convert(control, value, where)))
    keys.sort(key=lambda key: key[0])
    for (a, _), (b, _) in zip(keys, keys[1:]):
        if a == b:
            raise ValueError(f"{control.name}: two keyframes at frame {a}")
    for frame, _ in keys:
        if not -(2**31) <= frame < 2**31:
            raise ValueError(
                f"{control.name}: the keyframe's frame {frame} is outside -2147483648 to 2147483647"
            )
    return keys


def _unknown_control(name: str) -> TypeError:
    close = difflib.get_close_matches(name, _BY_NAME, n=1)
    hint = f" (did you mean {close[0]!r}?)" if close else ""
    return TypeError(
        f"Effect() got an unknown control {name!r}{hint}; accepted: " + ", ".join(_BY_NAME)
    )


def _frame_rate(fps: Any) -> Tuple[int, int]:
    if isinstance(fps, fractions.Fraction):
        fps = f"{fps.numerator}/{fps.denominator}"
    if isinstance(fps, bool) or not isinstance(fps, (str, numbers.Real)):
        raise TypeError(f"fps {fps!r} is not a frame rate; give a number, a text or a Fraction")
    if isinstance(fps, numbers.Real) and not isinstance(fps, str) and not math.isfinite(float(fps)):
        raise ValueError(f"fps {fps!r} is not a frame rate; accepted: a finite rate above 0")
    return _spumora.frame_rate(fps)


_BACKGROUNDS = "'transparent', 'input', '#RRGGBB' or an (r, g, b) of 0 to 255"


def _background(background: Any, channels: int) -> Tuple[int, Tuple[int, int, int]]:
    """(kind, colour): 0 transparent, 1 the input, 2 the colour."""
    if background is None:
        # An RGB result cannot hold transparency: the frame is laid over the image itself.
        background = "transparent" if channels == 4 else "input"
    if isinstance(background, str):
        text = background.strip().lower()
        if text == "transparent":
            if channels != 4:
                raise ValueError(
                    "background 'transparent' needs an RGBA result, and this one is RGB; give "
                    "background='input' or a colour, or an out= of height x width x 4"
                )
            return 0, (0, 0, 0)
        if text == "input":
            return 1, (0, 0, 0)
        if re.fullmatch(r"#[0-9a-f]{6}", text):
            return 2, (int(text[1:3], 16), int(text[3:5], 16), int(text[5:7], 16))
    elif isinstance(background, (tuple, list)) and len(background) == 3:
        if all(_is_integer(c) and 0 <= c <= 255 for c in background):
            return 2, tuple(int(c) for c in background)
    raise ValueError(f"background {background!r} is not a background; accepted: {_BACKGROUNDS}")


def _image(image: Any, what: str = "image") -> np.ndarray:
    if not isinstance(image, np.ndarray):
        raise TypeError(
            f"{what} is a {type(image).__name__}, not a numpy array; accepted: a C-contiguous "
            "height x width x 4 (RGBA) or x 3 (RGB) array of uint8, uint16 or float32"
        )
    return image


class Effect:
    """Spumora with one set of controls, rendering frames of numpy images.

    ``Effect(fps=25, threads=None, **controls)``

    ``fps`` is the frame rate: a number (``25``, ``23.976``, ``29.97``, ``59.94`` for their exact
    NTSC rates), a text (``"30000/1001"``) or a ``fractions.Fraction``; frame f is at f / fps
    seconds. Each control is given by its name (see ``spumora.controls()``) as a value or as
    keyframes, ``{frame: value}`` or ``[(frame, value), ...]``: sliders linear between keys,
    choices held until the next key, both held before the first key and after the last::

        Effect(bubble_amount={0: 40, 24: 200}, bubble_speed=2, reflection_type="metal",
               shading_type="fade_outwards", shutter_angle=180)

    Controls not given keep the effect's defaults. A value outside a control's range, an unknown
    choice or control raises ValueError (TypeError for an unknown name) saying what is accepted.

    Every frame has the pixels of one in-order pass from frame 0, whatever order the frames are
    asked for in: the effect sums Bubble Speed and Wobble Frequency frame by frame, and a frame
    asked for out of order is first caught up through the frames before it (a few microseconds
    each). The GIL is released while a frame renders, and several threads may render on one
    Effect at once, each frame the same bytes. ``threads`` is how many frames ``frames()``
    renders at once (default: one per core); a single frame renders on one thread.
    """

    def __init__(self, fps: Any = 25, *, threads: Optional[int] = None, **controls: Any) -> None:
        time_scale, frame_step = _frame_rate(fps)
        if threads is not None and (not _is_integer(threads) or not 1 <= threads <= 1024):
            raise ValueError(f"threads {threads!r} is not a count; accepted: 1 to 1024 or None")
        keyed = []
        shutter = 0.0
        settings = {}
        for name, given in controls.items():
            control = _BY_NAME.get(name)
            if control is None:
                raise _unknown_control(name)
            keys = _keys(control, given)
            settings[name] = given
            if control.name == _SHUTTER:
                if len(keys) > 1:
                    raise ValueError(
                        "shutter_angle takes one value for every frame, not keyframes"
                    )
                shutter = keys[0][1]
            else:
                keyed.append((control.index, [(float(f), v) for f, v in keys]))
        self._core = _spumora.Core(time_scale, frame_step, keyed, shutter)
        self._fps = fractions.Fraction(time_scale, frame_step)
        self._threads = threads or os.cpu_count() or 1
        self._settings = settings

    @property
    def fps(self) -> fractions.Fraction:
        """The frame rate, exactly (``Fraction(30000, 1001)`` for 29.97)."""
        return self._fps

    @property
    def threads(self) -> int:
        """How many frames ``frames()`` renders at once."""
        return self._threads

    @property
    def settings(self) -> dict:
        """The controls as given (the others keep their defaults)."""
        return dict(self._settings)

    def __repr__(self) -> str:
        given = "".join(f", {k}={v!r}" for k, v in self._settings.items())
        return f"spumora.Effect(fps={self._fps}{given})"

    def render(
        self,
        frame: int,
        image: np.ndarray,
        *,
        out: Optional[np.ndarray] = None,
        background: Any = None,
    ) -> np.ndarray:
        """Renders frame number ``frame`` of ``image`` and returns the result.

        ``image``: a C-contiguous ``height x width x 4`` (RGBA, straight alpha) or
        ``height x width x 3`` (RGB, opaque) array of ``uint8``, ``uint16`` (0 to 65535) or
        ``float32`` (finite; 1.0 is full). The result is a new array of the same shape and dtype,
        or ``out`` (the image's height, width and dtype, 4 or 3 channels; it may be ``image``
        itself), filled and returned. ``uint16`` images go through the host's 16-bit worlds,
        which run from 0 to 32768 as in ``spumora-render --depth 16``: the last bit of each
        sample is not kept (``float32`` keeps 16-bit data exactly).

        ``background``: what the bubbles are laid over, as ``spumora-render --background``:
        ``"transparent"`` (the default for an RGBA result: outside the bubbles alpha is 0),
        ``"input"`` (the image itself; the default for an RGB result, which holds no alpha), or a
        colour ``"#RRGGBB"`` or ``(r, g, b)`` of 0 to 255.

        Raises TypeError or ValueError for an array or value it cannot take, naming what is
        accepted, and spumora.EffectError when the effect refuses the frame.
        """
        if not _is_integer(frame):
            raise TypeError(f"frame {frame!r} is not a whole number")
        image = _image(image)
        if out is None:
            channels = image.shape[2] if image.ndim == 3 else 4
        else:
            out = _image(out, "out")
            channels = out.shape[2] if out.ndim == 3 else 4
        kind, colour = _background(background, channels)
        if out is None:
            out = np.empty(image.shape, image.dtype) if image.ndim == 3 else image
        self._core.render(int(frame), image, out, kind, colour)
        return out

    def frames(
        self,
        images: Iterable[np.ndarray],
        start: int = 0,
        *,
        background: Any = None,
    ) -> Iterator[np.ndarray]:
        """Renders an iterable of images as frames ``start``, ``start + 1``, ... and yields each
        result in order, a new array each (see ``render``). Up to ``threads`` frames render at
        once, each one step on from the frame before it; images are read from ``images`` only a
        few frames ahead of the one yielded, and each must stay as it is until its frame is
        yielded (for an iterable that refills one array, use an Effect of ``threads=1``)."""
        if not _is_integer(start):
            raise TypeError(f"start {start!r} is not a whole number")
        if self._threads == 1:
            for number, image in enumerate(images, start):
                yield self.render(number, image, background=background)
            return
        pool = concurrent.futures.ThreadPoolExecutor(self._threads, "spumora")
        try:
            ahead: collections.deque = collections.deque()
            for number, image in enumerate(images, start):
                ahead.append(pool.submit(self.render, number, image, background=background))
                if len(ahead) >= 2 * self._threads:
                    yield ahead.popleft().result()
            while ahead:
                yield ahead.popleft().result()
        finally:
            pool.shutdown(wait=True, cancel_futures=True)
