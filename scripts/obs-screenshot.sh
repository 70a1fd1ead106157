#!/usr/bin/env bash
# Takes docs/obs-filters.png: OBS Studio (Debian's obs-studio 29) with Spumora in a source's
# Filters dialog: the filter in the dialog's list of effect filters, its properties, and the
# dialog's live preview of the source through it. A one-time check that the built module loads
# in the real OBS and shows up where users look for it; not a test, and CI does not run it.
#
#   cmake --preset linux && cmake --build --preset linux --target spumora_obs
#   bash scripts/obs-screenshot.sh [OUT.png]        # default docs/obs-filters.png
#
# Needs obs-studio, xvfb, openbox, xdotool, x11-apps (xwd), imagemagick and ffmpeg (apt-get
# install them; CI's install script does not). Everything OBS reads and writes lives in a
# throwaway HOME under /tmp: the module copied into its per-user plug-in folder, a profile, and a
# scene collection whose only source, an image, already has the filter, so only the dialog needs
# opening. OBS runs on its own Xvfb with Mesa's software OpenGL under openbox: with no window
# manager Qt paints the Filters dialog only once it is resized (until then all of it but the GL
# preview is black), and twm grabs the server while it waits for a click to place each window.
# Popup menus opened once the dialog is up (its "+" list of filters, its combo boxes, even the
# main window's context menus) stay black under Xvfb and Xvnc alike, whatever the theme, with or
# without MIT-SHM (QT_XCB_NO_MITSHM) or Qt's GLX (QT_XCB_GL_INTEGRATION=none), although Qt draws
# and sends them; so the picture is the dialog, not the "+" menu.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != --inside ]]; then
  out=$(realpath -m "${1:-docs/obs-filters.png}")
  module=build/linux/obs-plugins/spumora
  if [[ ! -f $module/bin/64bit/spumora.so ]]; then
    echo "obs-screenshot: no $module/bin/64bit/spumora.so; build it first:" >&2
    echo "  cmake --preset linux && cmake --build --preset linux --target spumora_obs" >&2
    exit 1
  fi
  for tool in obs xvfb-run openbox xdotool xwd convert ffmpeg; do
    command -v "$tool" > /dev/null || { echo "obs-screenshot: $tool is not installed" >&2; exit 1; }
  done
  home=$(mktemp -d /tmp/spumora-obs-shot.XXXXXX)
  trap 'rm -rf "$home"' EXIT
  # OBS 29 draws through EGL on X11; Mesa's software EGL there needs the server's GLX.
  xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX +render -noreset" \
    bash "$0" --inside "$home" "$out"
  exit
fi

home=$2
out=$3
config=$home/.config/obs-studio

mkdir -p "$config/plugins" "$config/basic/profiles/Spumora" "$config/basic/scenes"
cp -r build/linux/obs-plugins/spumora "$config/plugins/"
ffmpeg -loglevel error -f lavfi \
  -i "nullsrc=size=1280x720,format=rgb24,geq=r='42+190*X/W':g='93+83*X/W':b='176-102*X/W',drawgrid=w=80:h=80:t=3:c=white@0.7" \
  -frames:v 1 "$home/picture.png"

# FirstRun and LastVersion (29.0.2) keep the first-run wizard and the what's-new note away.
cat > "$config/global.ini" << INI
[General]
FirstRun=true
LastVersion=486539266
[Basic]
Profile=Spumora
ProfileDir=Spumora
SceneCollection=Spumora
SceneCollectionFile=Spumora
INI
cat > "$config/basic/profiles/Spumora/basic.ini" << INI
[General]
Name=Spumora
[Video]
BaseCX=1280
BaseCY=720
OutputCX=1280
OutputCY=720
FPSCommon=30
INI
# Fewer, larger bubbles than the defaults, so that they show in the dialog's small preview, over a
# grid that shows what each lens turns over.
cat > "$config/basic/scenes/Spumora.json" << JSON
{"name": "Spumora", "current_scene": "Scene", "current_program_scene": "Scene",
 "scene_order": [{"name": "Scene"}],
 "sources": [
  {"id": "scene", "versioned_id": "scene", "name": "Scene",
   "settings": {"id_counter": 1, "items": [{"name": "Picture", "id": 1, "visible": true}]}},
  {"id": "image_source", "versioned_id": "image_source", "name": "Picture",
   "settings": {"file": "$home/picture.png"},
   "filters": [{"id": "spumora_filter", "versioned_id": "spumora_filter", "name": "Spumora",
                "settings": {"bubble_amount": 70, "bubble_size": 10}}]}],
 "groups": [], "transitions": [], "current_transition": "Fade", "transition_duration": 300}
JSON

openbox > "$home/openbox.log" 2>&1 &
wm_pid=$!
HOME=$home LIBGL_ALWAYS_SOFTWARE=1 \
  obs --multi --disable-shutdown-check --disable-updater > "$home/obs.log" 2>&1 &
obs_pid=$!
trap 'kill $obs_pid $wm_pid 2> /dev/null || true' EXIT

# Waits up to 60 s for a window whose name matches $1 and prints its id.
wait_for_window() {
  for _ in $(seq 60); do
    if xdotool search --onlyvisible --name "$1" 2> /dev/null | head -1 | grep .; then
      return 0
    fi
    sleep 1
  done
  echo "obs-screenshot: no window named '$1' appeared; OBS's log:" >&2
  tail -30 "$home/obs.log" >&2
  return 1
}

main=$(wait_for_window '^OBS [0-9]')
sleep 5
grep -q "filter: 'Spumora' (spumora_filter)" "$home/obs.log" || {
  echo "obs-screenshot: OBS did not load the filter; its log:" >&2
  tail -30 "$home/obs.log" >&2
  exit 1
}
# In the main window at its default size (1079 x 729): the source list's only row, then the
# Filters button above the docks.
xdotool mousemove --window "$main" 274 531 click 1
sleep 1
xdotool mousemove --window "$main" 372 450 click 1
dialog=$(wait_for_window "^Filters for 'Picture'")
# Tall enough for most of the properties, below the screen's top edge with openbox's frame; the
# mouse out of the way.
xdotool windowsize "$dialog" 960 1000 windowmove "$dialog" 0 40 mousemove 1900 1060
sleep 4
xwd -root -silent > "$home/screen.xwd"
# The dialog in openbox's frame (the client window's parent).
frame=$(xwininfo -id "$dialog" -children | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
eval "$(xdotool getwindowgeometry --shell "$frame")"
convert "$home/screen.xwd" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
echo "obs-screenshot: wrote $out"
