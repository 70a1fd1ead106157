from fractions import Fraction
from typing import Iterable, Iterator, Literal, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Number = Union[int, float]
_Choice = Union[str, int]
_Keys = Union[Mapping[int, _Number], Sequence[Tuple[int, _Number]]]
_ChoiceKeys = Union[Mapping[int, _Choice], Sequence[Tuple[int, _Choice]]]
_Image = npt.NDArray[Union[np.uint8, np.uint16, np.float32]]
_Background = Union[Literal["transparent", "input"], str, Tuple[int, int, int], None]

class EffectError(RuntimeError):
    """The effect refused a frame or its set-up; the message is its answer."""

class Control:
    name: str
    label: str
    kind: Literal["slider", "choice"]
    default: Union[float, str]
    min: float
    max: float
    slider_min: float
    slider_max: float
    decimals: int
    choices: Tuple[str, ...]
    choice_labels: Tuple[str, ...]
    integrated: bool
    index: int
    def accepted(self) -> str: ...

def controls() -> Tuple[Control, ...]:
    """The controls Effect takes, as the effect registers them, and the shutter angle."""

class Effect:
    """Spumora with one set of controls, rendering frames of numpy images."""

    def __init__(
        self,
        fps: Union[int, float, str, Fraction] = 25,
        *,
        threads: Optional[int] = None,
        bubble_amount: Union[_Number, _Keys] = ...,
        bubble_speed: Union[_Number, _Keys] = ...,
        wobble_amplitude: Union[_Number, _Keys] = ...,
        wobble_frequency: Union[_Number, _Keys] = ...,
        bubble_size: Union[_Number, _Keys] = ...,
        reflection_type: Union[
            Literal["liquid", "metal"], _Choice, _ChoiceKeys
        ] = ...,
        shading_type: Union[
            Literal["none", "lighten", "darken", "fade_inwards", "fade_outwards"],
            _Choice,
            _ChoiceKeys,
        ] = ...,
        shutter_angle: _Number = ...,
    ) -> None: ...
    @property
    def fps(self) -> Fraction: ...
    @property
    def threads(self) -> int: ...
    @property
    def settings(self) -> dict: ...
    def render(
        self,
        frame: int,
        image: _Image,
        *,
        out: Optional[_Image] = None,
        background: _Background = None,
    ) -> _Image:
        """Renders frame number `frame` of `image` and returns the result."""
    def frames(
        self,
        images: Iterable[_Image],
        start: int = 0,
        *,
        background: _Background = None,
    ) -> Iterator[_Image]:
        """Renders images as frames start, start + 1, ... and yields each result in order."""

__all__ = ["Control", "Effect", "EffectError", "controls", "__version__"]
