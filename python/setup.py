"""Builds the wheel's compiled half, spumora/_spumora*.so, with the repository's CMake build (the
target spumora_python) for the Python running this, and puts it into the wheel beside the
pure-Python files. SPUMORA_BUILD_DIR names a configured build tree to build the target in (the
tests use the linux preset's); otherwise the build goes to build/python-wheel/ of the checkout.
SPUMORA_SOURCE_DIR names the checkout when this folder has been copied elsewhere."""

import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("SPUMORA_SOURCE_DIR", HERE.parent)).resolve()


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(Spumora VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = os.environ.get("SPUMORA_BUILD_DIR")
        if not build_dir:
            build_dir = str(SOURCE / "build" / "python-wheel")
            # Ninja where it is installed (it runs the cores' worth of jobs), else CMake's default.
            generator = ["-G", "Ninja"] if shutil.which("ninja") and not os.path.isdir(
                os.path.join(build_dir, "CMakeFiles")) else []
            subprocess.run(
                ["cmake", "-S", str(SOURCE), "-B", build_dir, *generator,
                 "-DCMAKE_BUILD_TYPE=Release", f"-DPython_EXECUTABLE={sys.executable}",
                 "-DSPUMORA_BUILD_TESTS=OFF", "-DSPUMORA_BUILD_BENCH=OFF"],
                check=True)
        subprocess.run(["cmake", "--build", build_dir, "--target", "spumora_python"], check=True)
        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        built = Path(build_dir) / "python" / "spumora" / f"_spumora{suffix}"
        if not built.is_file():
            raise RuntimeError(
                f"the build in {build_dir} made no {built.name} for this Python "
                f"({sys.executable}); configure it with -DPython_EXECUTABLE={sys.executable}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    ext_modules=[Extension("spumora._spumora", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
