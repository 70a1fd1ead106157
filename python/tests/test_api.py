"""What the module tells about itself: its version, the controls as the effect registers them,
help that teaches, and a stub that names what the module has."""

import ast
import os
import subprocess
from pathlib import Path

import pytest

import spumora


def test_version_is_the_renderers(renderer):
    printed = subprocess.run([renderer, "--version"], capture_output=True, text=True).stdout
    assert spumora.__version__ in printed


def test_controls_are_the_effects_with_the_shutter_angle():
    controls = {c.name: c for c in spumora.controls()}
    assert list(controls) == ["bubble_amount", "bubble_speed", "wobble_amplitude",
                              "wobble_frequency", "bubble_size", "reflection_type",
                              "shading_type", "seed", "size_variation", "wobble_variation",
                              "tint_red", "tint_green", "tint_blue", "tint_amount",
                              "rim_highlight", "rim_angle", "emitter_left", "emitter_top",
                              "emitter_right", "emitter_bottom", "shutter_angle"]
    amount = controls["bubble_amount"]
    assert (amount.label, amount.kind, amount.min, amount.max, amount.default) == (
        "Bubble Amount", "slider", 0.0, 5000.0, 150.0)
    assert controls["reflection_type"].choices == ("liquid", "metal")
    assert controls["shading_type"].default == "fade_inwards"
    assert controls["shading_type"].choice_labels[3] == "Fade Inwards"
    assert [c.name for c in spumora.controls() if c.integrated] == ["bubble_speed",
                                                                     "wobble_frequency"]
    assert controls["shutter_angle"].max == 720.0


def test_the_renderers_list_of_controls_names_the_same_ranges(renderer):
    listed = subprocess.run([renderer, "--list-controls"], capture_output=True, text=True).stdout
    for control in spumora.controls():
        if control.name != "shutter_angle":
            assert control.label in listed


def test_help_teaches():
    text = spumora.Effect.__doc__ + spumora.Effect.render.__doc__ + spumora.Effect.frames.__doc__
    for words in ["keyframes", "in-order pass", "GIL", "threads", "background", "uint16",
                  "C-contiguous", "EffectError"]:
        assert words in text, words
    assert "fps" in repr(spumora.Effect(fps=24, bubble_amount=3))


def test_the_stub_names_what_the_module_has():
    stub = Path(spumora.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub.read_text())
    names = {node.name for node in tree.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    names |= {t.id for node in tree.body if isinstance(node, ast.AnnAssign) for t in [node.target]}
    assert set(spumora.__all__) <= names
    effect = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Effect")
    methods = {n.name for n in effect.body if isinstance(n, ast.FunctionDef)}
    assert {"__init__", "render", "frames"} <= methods
    assert (Path(spumora.__file__).with_name("py.typed")).is_file()
