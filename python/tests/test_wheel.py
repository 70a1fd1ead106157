"""The wheel builds offline from the checkout and installs into a venv with pip --no-index, where
`import spumora` renders what the build tree's module renders."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import spumora

SOURCE = Path(os.environ.get("SPUMORA_SOURCE_DIR", Path(__file__).resolve().parents[2]))


def test_the_wheel_installs_into_a_venv_and_renders(tmp_path):
    if not os.environ.get("SPUMORA_BUILD_DIR"):
        pytest.skip("SPUMORA_BUILD_DIR does not name the build tree (ctest sets it)")
    # A copy of the package's folder, so that the build leaves nothing in the checkout.
    project = tmp_path / "project"
    shutil.copytree(SOURCE / "python", project, ignore=shutil.ignore_patterns("tests", "__pycache__"))
    environment = dict(os.environ, SPUMORA_SOURCE_DIR=str(SOURCE))
    environment.pop("PYTHONPATH", None)
    subprocess.run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir",
                    str(tmp_path / "dist"), str(project)], check=True, env=environment,
                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    wheels = list((tmp_path / "dist").glob("spumora-*.whl"))
    assert len(wheels) == 1, wheels

    # numpy from the system's packages, spumora from the wheel alone.
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    subprocess.run([str(python), "-m", "pip", "install", "-q", "--no-index", str(wheels[0])],
                   check=True, env=environment)
    probe = ("import numpy as np, spumora, sys; "
             "img = np.full((24, 32, 4), 99, np.uint8); "
             "sys.stdout.buffer.write(spumora.Effect(bubble_amount=700).render(3, img).tobytes()); "
             "sys.stderr.write(spumora.__file__)")
    run = subprocess.run([str(python), "-c", probe], check=True, env=environment, cwd=tmp_path,
                         capture_output=True)
    assert str(venv) in run.stderr.decode(), run.stderr
    want = spumora.Effect(bubble_amount=700).render(3, np.full((24, 32, 4), 99, np.uint8))
    assert run.stdout == want.tobytes()
    assert (Path(run.stderr.decode()).parent / "__init__.pyi").is_file()
