#!/usr/bin/env bash
# The Debian package as a user meets it: built from the build tree, clean under lintian,
# installed with apt-get, then used from a folder outside the checkout with nothing of ours in
# the environment (PATH and an empty HOME alone): spumora-render --version and a card render;
# ffmpeg, melt and gst-launch-1.0 find the filter in /usr/lib/frei0r-1/ and render what the
# installed renderer renders; an OpenFX host renders through the bundle in /usr/OFX/Plugins/ what
# the build's bundle renders; man shows the page; bash completes the options. Removing the
# package leaves none of its files.
#
# It installs into the machine itself: ctest runs it alone, a lock keeps other build trees' runs
# out, the package stays installed only for the checks, and it is removed however the test ends. Exits 77 (skipped) when not root, when a
# tool is missing, or when a package named spumora is already installed (it is not ours to remove).
# Usage: deb_test.sh BUILD_DIR VERSION
# Without -e: every check runs and reports, and the failures are counted.
set -uo pipefail

build=$(readlink -f "$1")
version=$2
deb_name=spumora_${version}_amd64.deb

if [[ $EUID -ne 0 ]]; then
  echo "skipped: installing a package needs root"
  exit 77
fi
for tool in apt-get dpkg-deb lintian ffmpeg melt gst-launch-1.0 man bash; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (bash scripts/install-deps.sh installs it)"
    exit 77
  fi
done
# One such test at a time on the machine, whichever build tree it comes from.
lock=/run/lock/spumora-package-test.lock
[[ -d /run/lock ]] || lock=/tmp/spumora-package-test.lock
exec 9>"$lock"
if ! flock -w 600 9; then
  echo "FAIL: another package test held $lock for ten minutes"
  exit 1
fi
if dpkg-query -W -f='${Status}' spumora 2>/dev/null | grep -q "ok installed"; then
  echo "skipped: a package named spumora is installed on this machine; remove it first"
  exit 77
fi

T=$(mktemp -d)
chmod 755 "$T"  # apt's download user reads the package from here
installed=no
finish() {
  [[ $installed == yes ]] && apt-get purge -y -qq spumora >/dev/null 2>&1
  rm -rf "$T"
}
trap finish EXIT

# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# The package, fresh from the build tree.
rm -f "$build/$deb_name"
run cmake --build "$build" --target package || exit 1
cp "$build/$deb_name" "$T/" || exit 1

if ! lintian --fail-on error --tag-display-limit 0 "$T/$deb_name" >"$T/lintian.txt" 2>&1; then
  cat "$T/lintian.txt"
  fail "lintian reports errors"
fi
dpkg-deb -c "$T/$deb_name" | awk '{print $6}' | sed 's|^\./|/|' >"$T/contents.txt"
for path in /usr/bin/spumora-render /usr/lib/spumora/Spumora.so /usr/lib/spumora/Spumora.pipl \
  /usr/lib/spumora/spumora-clips.so \
  /usr/lib/frei0r-1/spumora.so /usr/share/kdenlive/effects/frei0r_spumora.xml \
  /usr/share/man/man1/spumora-render.1.gz /usr/share/bash-completion/completions/spumora-render \
  /usr/share/doc/spumora/README.md /usr/share/doc/spumora/copyright \
  /usr/share/doc/spumora/changelog.gz /usr/lib/python3/dist-packages/spumora/__init__.py \
  /usr/lib/python3/dist-packages/spumora/__init__.pyi \
  /usr/lib/python3/dist-packages/spumora/_spumora.cpython-311-x86_64-linux-gnu.so \
  /usr/lib/x86_64-linux-gnu/obs-plugins/spumora.so \
  /usr/share/obs/obs-plugins/spumora/locale/en-US.ini; do
  grep -qx "$path" "$T/contents.txt" || fail "the package does not hold $path"
done
# The OpenFX bundle, every file of the build's, where OpenFX hosts look.
bundle=$build/ofx/Spumora.ofx.bundle
if [[ -d $bundle ]]; then
  while read -r file; do
    grep -qx "/usr/OFX/Plugins/$file" "$T/contents.txt" ||
      fail "the package does not hold /usr/OFX/Plugins/$file"
  done < <(cd "$build/ofx" && find Spumora.ofx.bundle -type f)
fi
depends=$(dpkg-deb -f "$T/$deb_name" Depends)
[[ $depends == *libc6* && $depends == *libpng16* ]] ||
  fail "the dependencies are not those of the linked libraries: '$depends'"

# Installed as users install it; from here on the package is removed at exit.
installed=yes
(cd "$T" && run apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 \
  "./$deb_name") || exit 1
mapfile -t owned < <(dpkg -L spumora)

mkdir "$T/home" "$T/work"
cd "$T/work" || exit 1
user=(env -i PATH=/usr/bin:/bin HOME="$T/home")

found=$("${user[@]}" sh -c "command -v spumora-render")
[[ $found == /usr/bin/spumora-render ]] ||
  fail "spumora-render on the PATH is '$found', not /usr/bin/spumora-render"
printed=$("${user[@]}" spumora-render --version 2>&1)
[[ $printed == "spumora-render $version" ]] || fail "spumora-render --version printed '$printed'"
run "${user[@]}" spumora-render --card 64x48 -q -o card.png
run "$build/spumora-render" --card 64x48 -q -o built-card.png
same card.png built-card.png "the installed renderer's card against the build tree's"

# Three frames through each host, against the installed renderer at the same (default) settings.
W=64 H=48 N=3
ffmpeg=("${user[@]}" ffmpeg -nostdin -hide_banner -loglevel error)
run "${ffmpeg[@]}" -f lavfi -i "testsrc2=size=${W}x${H}:rate=25" -frames:v $N -pix_fmt rgba \
  -f rawvideo in.rgba
run "${ffmpeg[@]}" -f rawvideo -pix_fmt rgba -s ${W}x${H} -r 25 -i in.rgba -c:v png in.mov
run "${ffmpeg[@]}" -f rawvideo -pix_fmt rgba -s ${W}x${H} -r 25 -i in.rgba -start_number 0 \
  in_%04d.png
run "${user[@]}" spumora-render -q -i in_####.png -o render_####.png -f 0-$((N - 1)) --fps 25 &&
  run "${ffmpeg[@]}" -start_number 0 -i render_%04d.png -pix_fmt rgba -f rawvideo render.rgba
run "${ffmpeg[@]}" -f rawvideo -pix_fmt rgba -s ${W}x${H} -r 25 -i in.rgba -vf frei0r=spumora \
  -pix_fmt rgba -f rawvideo ffmpeg.rgba
same ffmpeg.rgba render.rgba "ffmpeg's frei0r=spumora against spumora-render"
# The clip itself, read through the installed video module, renders the same frames.
run "${user[@]}" spumora-render -q -i in.mov -o clip_####.png -f 0-$((N - 1)) &&
  run "${ffmpeg[@]}" -start_number 0 -i clip_%04d.png -pix_fmt rgba -f rawvideo clip.rgba
same clip.rgba render.rgba "spumora-render of the clip against its render of the frames"
# melt now and then writes nothing and exits 0 at its start, with any filter or none.
for attempt in 1 2 3; do
  rm -f melt.rgba
  timeout 30 "${user[@]}" melt -silent -profile atsc_720p_25 in.mov -filter frei0r.spumora \
    -consumer avformat:melt.rgba f=rawvideo vcodec=rawvideo pix_fmt=rgba width=$W height=$H \
    an=1 real_time=-1 >melt.log 2>&1 && [[ -s melt.rgba ]] && break
done
[[ -s melt.rgba ]] || cat melt.log
same melt.rgba render.rgba "melt's frei0r.spumora against spumora-render"
run "${user[@]}" gst-launch-1.0 -q filesrc location=in.rgba \
  ! rawvideoparse format=rgba width=$W height=$H framerate=25/1 \
  ! frei0r-filter-spumora ! filesink location=gst.rgba
same gst.rgba render.rgba "gst-launch-1.0's frei0r-filter-spumora against spumora-render"
if cmp -s render.rgba in.rgba; then fail "the frames hold no bubbles"; fi

# An OpenFX host loads the installed bundle and renders what the build tree's bundle renders.
if [[ -d $bundle && -x $build/spumora_ofx_host ]]; then
  mkdir ofx-installed ofx-built
  run "${user[@]}" "$build/spumora_ofx_host" /usr/OFX/Plugins/Spumora.ofx.bundle ofx-installed &&
    run "$build/spumora_ofx_host" "$bundle" ofx-built &&
    { diff -r ofx-installed ofx-built >/dev/null ||
      fail "the installed OpenFX bundle rendered other frames than the build's"; }
fi

# Debian's python3 imports the module from /usr/lib/python3/dist-packages and renders the
# installed renderer's frames.
if [[ -f $build/python/spumora/__init__.py ]] && /usr/bin/python3 -c "import numpy" 2>/dev/null; then
  run "${user[@]}" python3 -c "
import numpy as np, spumora, sys
assert spumora.__file__ == '/usr/lib/python3/dist-packages/spumora/__init__.py', spumora.__file__
frames = np.fromfile('in.rgba', np.uint8).reshape($N, $H, $W, 4)
out = np.stack(list(spumora.Effect(fps=25).frames(list(frames))))
sys.exit(0 if out.tobytes() == open('render.rgba', 'rb').read() else 'other frames than spumora-render')
"
fi

# libobs loads the installed OBS filter from where Debian's OBS looks and renders the installed
# renderer's frames (headless under Xvfb, as the build's test does).
if [[ -x $build/spumora_obs_host_test ]] && command -v xvfb-run >/dev/null; then
  mkdir obs-work
  run "${user[@]}" LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 640x480x24" \
    "$build/spumora_obs_host_test" liquid /usr/bin/spumora-render \
    /usr/lib/x86_64-linux-gnu/obs-plugins/spumora.so /usr/share/obs/obs-plugins/spumora obs-work
fi

# The manual page, and the options completed in bash.
"${user[@]}" man -P cat spumora-render >man.txt 2>man.err || { cat man.err; fail "man spumora-render"; }
grep -q -- "--bubble-amount" man.txt || fail "the manual page does not show the options"
grep -q "/usr/lib/spumora/Spumora.so" man.txt || fail "the manual page does not name the module"
complete_words() {  # complete_words WORD... : what bash offers for the last word
  "${user[@]}" bash -c 'source /usr/share/bash-completion/bash_completion
    _completion_loader spumora-render
    COMP_WORDS=(spumora-render "$@"); COMP_CWORD=$#
    $(complete -p spumora-render | sed "s/.*-F \([^ ]*\) .*/\1/")
    echo "${COMPREPLY[*]}"' completion "$@"
}
[[ $(complete_words --dep) == --depth ]] || fail "bash completes --dep as '$(complete_words --dep)'"
[[ $(complete_words --quality "") == "high draft" ]] ||
  fail "bash completes --quality with '$(complete_words --quality "")'"
[[ $(complete_words --codec "") == "prores4444 prores h264 ffv1 png vp9" ]] ||
  fail "bash completes --codec with '$(complete_words --codec "")'"

# Removed, nothing of it is left.
cd /
run apt-get purge -y -qq -o DPkg::Lock::Timeout=300 spumora && installed=no
# Shared folders (/usr/bin, /usr/lib/frei0r-1, ...) stay; the package's own go with its files.
for path in "${owned[@]}"; do
  if [[ -e $path || -L $path ]] && [[ ! -d $path || $(basename "$path") == spumora ]]; then
    fail "$path is still there after the package was removed"
  fi
done

if ((failures)); then
  echo "$failures failures"
  exit 1
fi
echo "installed, used and removed: $deb_name"
