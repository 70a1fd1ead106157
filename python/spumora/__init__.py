"""Spumora: a field of rising, wobbling bubbles over numpy frames.

The effect as the compositing host, ``spumora-render``, the frei0r filter and the OpenFX bundle
run it, with the same pixels: a frame rendered here equals ``spumora-render``'s file of the same
frame and settings, byte for byte.

    >>> import numpy as np, spumora
    >>> effect = spumora.Effect(fps=25, bubble_amount={0: 40, 47: 200}, reflection_type="metal")
    >>> plate = np.zeros((180, 320, 4), np.uint8)
    >>> frame = effect.render(12, plate)            # a new 180 x 320 x 4 uint8 array
    >>> for out in effect.frames([plate] * 3):      # frames 0, 1, 2, in order
    ...     pass

Images are C-contiguous ``height x width x 4`` (RGBA, straight alpha) or ``height x width x 3``
(RGB, taken as opaque) arrays of ``uint8`` (255 full), ``uint16`` (65535 full, as in 16-bit
files) or ``float32`` (1.0 full). ``spumora.controls()`` lists the controls ``Effect`` takes.
"""

from ._effect import Control, Effect, controls
from ._spumora import EffectError, __version__

__all__ = ["Control", "Effect", "EffectError", "controls", "__version__"]
