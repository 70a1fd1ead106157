"""Bad inputs raise exceptions that say what is wrong and what is accepted, and never crash."""

import numpy as np
import pytest

import spumora

GOOD = np.zeros((8, 10, 4), np.uint8)

# (what, image, keywords of render, exception, words the message holds)
BAD_IMAGES = [
    ("a list", [[[0, 0, 0, 0]]], {}, TypeError, "not a numpy array"),
    ("two dimensions", np.zeros((8, 10), np.uint8), {}, ValueError, "shape (8, 10)"),
    ("five channels", np.zeros((8, 10, 5), np.uint8), {}, ValueError, "x 4 (RGBA)"),
    ("int32", np.zeros((8, 10, 4), np.int32), {}, ValueError, "dtype int32"),
    ("float64", np.zeros((8, 10, 4), np.float64), {}, ValueError, "float32"),
    ("big-endian", np.zeros((8, 10, 4), ">u2"), {}, ValueError, "byte order"),
    ("a column slice", np.zeros((8, 20, 4), np.uint8)[:, ::2], {}, ValueError, "C-contiguous"),
    ("a transpose", np.zeros((10, 8, 4), np.uint8).transpose(1, 0, 2), {}, ValueError,
     "C-contiguous"),
    ("zero rows", np.zeros((0, 10, 4), np.uint8), {}, ValueError, "holds no pixel"),
    ("zero columns", np.zeros((8, 0, 3), np.uint16), {}, ValueError, "holds no pixel"),
    ("nan", np.full((8, 10, 4), np.nan, np.float32), {}, ValueError, "nan at row 0, column 0"),
    ("inf in alpha", np.pad(np.zeros((1, 1, 3), np.float32), ((0, 0), (0, 0), (0, 1)),
                            constant_values=np.inf), {}, ValueError, "inf at row 0, column 0 (alpha)"),
    ("out of another size", GOOD, {"out": np.zeros((8, 11, 4), np.uint8)}, ValueError,
     "the image's (8, 10, 3 or 4)"),
    ("out of another dtype", GOOD, {"out": np.zeros((8, 10, 4), np.uint16)}, ValueError,
     "dtype uint8"),
    ("read-only out", GOOD, {"out": np.zeros((8, 10, 4), np.uint8)[...]}, None, None),
    ("a bad background", GOOD, {"background": "blue"}, ValueError, "'#RRGGBB'"),
    ("a colour out of range", GOOD, {"background": (0, 0, 256)}, ValueError, "0 to 255"),
    ("transparent RGB", np.zeros((8, 10, 3), np.uint8), {"background": "transparent"}, ValueError,
     "needs an RGBA result"),
]


@pytest.mark.parametrize("what,image,keywords,error,words", BAD_IMAGES, ids=[b[0] for b in BAD_IMAGES])
def test_bad_images_are_refused(what, image, keywords, error, words):
    effect = spumora.Effect()
    if what == "read-only out":
        keywords["out"].flags.writeable = False
        error, words = ValueError, "read-only"
    with pytest.raises(error) as raised:
        effect.render(0, image, **keywords)
    assert words in str(raised.value)
    # The effect goes on rendering after a refusal.
    assert effect.render(1, GOOD).shape == GOOD.shape


# (keywords of Effect, exception, words the message holds)
BAD_SETTINGS = [
    ({"bubble_amount": 5001}, ValueError, "bubble_amount: 5001 is outside its range; accepted: a number from 0 to 5000"),
    ({"bubble_speed": -31}, ValueError, "from -30 to 30"),
    ({"bubble_size": {0: 4, 10: 0.5}}, ValueError, "bubble_size at frame 10: 0.5"),
    ({"bubble_amount": float("nan")}, ValueError, "nan"),
    ({"bubble_amount": "lots"}, TypeError, "is not a number"),
    ({"reflection_type": "glass"}, ValueError, "'glass' is not a choice; accepted: one of 'liquid', 'metal'"),
    ({"shading_type": 6}, ValueError, "(or 1 to 5)"),
    ({"shading_type": {0: "none", 5: "shiny"}}, ValueError, "shading_type at frame 5"),
    ({"bubble_amont": 100}, TypeError, "did you mean 'bubble_amount'"),
    ({"bubble_amount": {}}, ValueError, "no keyframes"),
    ({"bubble_amount": {0.5: 10}}, TypeError, "frame 0.5 is not a whole number"),
    ({"bubble_amount": [(0, 1, 2)]}, TypeError, "(frame, value) pairs"),
    ({"bubble_amount": [(0, 1), (0, 2)]}, ValueError, "two keyframes at frame 0"),
    ({"shutter_angle": 721}, ValueError, "from 0 to 720"),
    ({"shutter_angle": {0: 0, 5: 90}}, ValueError, "not keyframes"),
    ({"fps": 0}, ValueError, "fps 0 is not a frame rate"),
    ({"fps": "25.5"}, ValueError, "fps '25.5'"),
    ({"fps": float("inf")}, ValueError, "finite"),
    ({"fps": None}, TypeError, "not a frame rate"),
    ({"threads": 0}, ValueError, "threads 0"),
]


@pytest.mark.parametrize("keywords,error,words", BAD_SETTINGS, ids=[str(b[0]) for b in BAD_SETTINGS])
def test_bad_settings_are_refused(keywords, error, words):
    with pytest.raises(error) as raised:
        spumora.Effect(**keywords)
    assert words in str(raised.value)


@pytest.mark.parametrize("frame,error,words", [
    (2**31, ValueError, "frame 2147483648 is outside"),
    (-2**40, ValueError, "outside"),
    (1.5, TypeError, "not a whole number"),
    (True, TypeError, "not a whole number"),
])
def test_bad_frames_are_refused(frame, error, words):
    with pytest.raises(error) as raised:
        spumora.Effect().render(frame, GOOD)
    assert words in str(raised.value)


def test_rows_wider_than_a_host_world_are_refused():
    # 134217725 float pixels make a world row of 2^31 bytes; the array is never touched.
    image = np.empty((2, 134217725, 4), np.float32)
    with pytest.raises(ValueError, match="accepted: at most 134217724 columns"):
        spumora.Effect().render(0, image)


def test_frames_beyond_the_rates_times_are_refused():
    # At 30000/1001 frame f is at 1001 f: the last frame is 2147483647 // 1001.
    effect = spumora.Effect(fps="30000/1001")
    with pytest.raises(ValueError, match="accepted: -2145338 to 2145338"):
        effect.render(2145339, GOOD)


def test_choices_by_name_or_number_and_keys_by_dict_or_list_agree():
    image = np.full((24, 32, 4), 200, np.uint8)
    a = spumora.Effect(shading_type="Fade-Outwards", bubble_amount={0: 100, 9: 900})
    b = spumora.Effect(shading_type=5, bubble_amount=[(9, 900), (0, 100)])
    assert np.array_equal(a.render(4, image), b.render(4, image))
