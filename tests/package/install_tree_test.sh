#!/usr/bin/env bash
# cmake --install into a fresh prefix lays out what the Debian package holds, and the installed
# renderer, run from a folder outside the build, finds its module in PREFIX/lib/spumora/ and
# renders what the build tree's renderer renders. Needs no root.
# Usage: install_tree_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(readlink -f "$1")
version=$2
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

cmake --install "$build" --prefix "$T/prefix" >/dev/null
for path in bin/spumora-render lib/spumora/Spumora.so lib/spumora/Spumora.pipl lib/spumora/spumora-clips.so \
  lib/frei0r-1/spumora.so share/man/man1/spumora-render.1.gz \
  share/bash-completion/completions/spumora-render share/doc/spumora/README.md \
  share/doc/spumora/copyright share/doc/spumora/changelog.gz \
  lib/x86_64-linux-gnu/obs-plugins/spumora.so share/obs/obs-plugins/spumora/locale/en-US.ini; do
  [[ -f $T/prefix/$path ]] || { echo "FAIL: cmake --install did not write $path"; exit 1; }
done
[[ ! -e $T/prefix/bin/Spumora.so ]] || { echo "FAIL: the module was installed beside the program"; exit 1; }

mkdir "$T/work"
cd "$T/work"
printed=$(env -i PATH=/usr/bin:/bin "$T/prefix/bin/spumora-render" --version)
[[ $printed == "spumora-render $version" ]] || { echo "FAIL: --version printed '$printed'"; exit 1; }
env -i PATH=/usr/bin:/bin "$T/prefix/bin/spumora-render" --card 48x27 -q -o installed.png
"$build/spumora-render" --card 48x27 -q -o built.png
cmp installed.png built.png || { echo "FAIL: the installed renderer rendered another card"; exit 1; }
# Video files through the video module in PREFIX/lib/spumora/, and without it a clip is refused by
# the module's name while images still render.
env -i PATH=/usr/bin:/bin "$T/prefix/bin/spumora-render" --card 48x28 -f 0-1 -q -o installed.mkv
[[ -s installed.mkv ]] || { echo "FAIL: the installed renderer wrote no clip"; exit 1; }
rm "$T/prefix/lib/spumora/spumora-clips.so"
if env -i PATH=/usr/bin:/bin "$T/prefix/bin/spumora-render" -i installed.mkv -q -o clip.png 2>err.txt; then
  echo "FAIL: the renderer read a clip without its video module"
  exit 1
fi
grep -q "spumora-clips.so" err.txt || { cat err.txt; echo "FAIL: the message names no video module"; exit 1; }
env -i PATH=/usr/bin:/bin "$T/prefix/bin/spumora-render" --card 48x27 -q -o no-video.png
# Gone module: the message names where it was looked for.
rm "$T/prefix/lib/spumora/Spumora.so"
if env -i PATH=/usr/bin:/bin "$T/prefix/bin/spumora-render" --card 48x27 -q -o none.png 2>err.txt; then
  echo "FAIL: the renderer ran without its module"
  exit 1
fi
grep -q "Spumora.so" err.txt || { cat err.txt; echo "FAIL: the message names no module"; exit 1; }
echo "installed and ran from $T/prefix"
