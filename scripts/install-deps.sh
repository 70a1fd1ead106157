#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need; skips what is present.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libopenexr-dev libimath-dev libtiff-dev zlib1g-dev libdeflate-dev libcli11-dev libstb-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine64 clang-format
  ffmpeg melt frei0r-plugins-dev gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad
  slurmctld slurmd slurm-client munge iproute2
  # the Debian package: dependencies from dpkg-shlibdeps (which CPack runs on what file finds),
  # lintian, and the manual page and completion it installs
  dpkg-dev file lintian man-db bash-completion
  # the browser build and its tests: emscripten (whose optimiser runs on Node with acorn), Node,
  # headless Chromium driven through chromedriver from python3
  emscripten node-acorn nodejs chromium chromium-driver python3
  # the Python module: pybind11 for Debian's Python 3, and what its tests and wheel use (numpy,
  # PyAV, pytest, build, venv with pip)
  pybind11-dev python3-dev python3-numpy python3-av python3-pytest python3-build python3-venv
  python3-pip python3-setuptools python3-wheel
  # the OBS Studio filter: libobs to build against, OBS itself, and its tests headless under Xvfb
  # with Mesa's software OpenGL
  libobs-dev obs-studio xvfb xauth libgl1-mesa-dri libx11-dev
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $EUID -ne 0 ]]; then
    echo "error: missing packages and not running as root; run: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
