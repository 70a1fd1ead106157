#!/usr/bin/env bash
# The filter inside the real hosts: the same 320x240 RGBA frames through ffmpeg, melt (one worker,
# then four) and gst-launch-1.0 must come out byte for byte as spumora-render renders them at the
# same settings and frame rate; an ffmpeg render started later (-ss with -copyts) must give those
# frames of the full render.
#
# Usage: hosts_test.sh FILTER_DIR SPUMORA_RENDER CASE
#   FILTER_DIR      the folder holding the built spumora.so
#   CASE            liquid | metal | liquid-blur | metal-blur | liquid-blur-2997 | liquid-looks
# Exits 77 (skipped) when a host is not installed: scripts/install-deps.sh installs them.
# Without -e: every comparison runs and reports, and the failures are counted.
set -uo pipefail

filter_dir=$(readlink -f "$1")
render=$(readlink -f "$2")
case_name=$3

W=320 H=240 N=25
FRAME=$((W * H * 4))
fps=25/1 profile=atsc_720p_25 seek_frame=15
reflection=0 reflection_name=liquid shutter=0 shutter_degrees=0 rate=auto looks=0
case "$case_name" in
  liquid) ;;
  # The look controls set (the parameters after natural_units): the hosts lend the effect their
  # values through the look suite as spumora-render does.
  liquid-looks) looks=1 ;;
  metal) reflection=1 reflection_name=metal ;;
  liquid-blur) shutter=0.25 shutter_degrees=180 ;;
  metal-blur) reflection=1 reflection_name=metal shutter=0.25 shutter_degrees=180 ;;
  # At 29.97 the rate is given: learnt from the times, it is known from the second frame on,
  # and the first frame's motion blur would be a 25 fps frame's.
  liquid-blur-2997)
    shutter=0.25 shutter_degrees=180 fps=30000/1001 profile=atsc_720p_2997 seek_frame=18
    rate=30000/1001
    ;;
  *)
    echo "unknown case '$case_name'" >&2
    exit 2
    ;;
esac

for tool in ffmpeg melt gst-launch-1.0 gst-inspect-1.0; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (bash scripts/install-deps.sh installs it)"
    exit 77
  fi
done

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir "$T/lib"
cp "$filter_dir/spumora.so" "$T/lib/"
export FREI0R_PATH="$T/lib"                # the only folder MLT and GStreamer search, ffmpeg's first
export GST_REGISTRY="$T/gst-registry.bin"  # a fresh registry: no plug-in list cached elsewhere
export HOME="$T"                           # no ~/.frei0r-1 of the user's

# shellcheck source=../../tests/support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/checks.sh"
frames_of() {  # frames_of FILE FIRST COUNT
  dd if="$1" bs=$FRAME skip="$2" count="$3" status=none
}

# Bubble Amount 200, Bubble Speed 3, the other controls at their defaults.
amount=0.04 speed=0.55
ffmpeg_params="$amount|$speed|0.0166666667|0.02|0.0612244898|$reflection|0.75|$shutter|y|$rate"
melt_props=(bubble_amount=$amount bubble_speed=$speed reflection_type=$reflection
  shutter_angle=$shutter high_quality=1 frame_rate=$rate)
gst_props=(bubble-amount=$amount bubble-speed=$speed reflection-type=$reflection
  shutter-angle=$shutter high-quality=true frame-rate=$rate)
render_looks=()
if ((looks)); then
  # Seed 6 (0.0002 of 30000), variations 0.6 and 0.5, the default tint at 0.5, the rim at 0.8,
  # the region from 0.1 to 0.9 across.
  ffmpeg_params+="|auto|n|0.0002|0.6|0.5|0.25|0.75|1|0.5|0.8|0.875|0.1|0|0.9|1"
  melt_props+=(seed=0.0002 size_variation=0.6 wobble_variation=0.5 tint_amount=0.5
    rim_highlight=0.8 emitter_left=0.1 emitter_right=0.9)
  gst_props+=(seed=0.0002 size-variation=0.6 wobble-variation=0.5 tint-amount=0.5
    rim-highlight=0.8 emitter-left=0.1 emitter-right=0.9)
  render_looks=(--seed 6 --size-variation 0.6 --wobble-variation 0.5 --tint-amount 0.5
    --rim-highlight 0.8 --emitter-left 0.1 --emitter-right 0.9)
fi
ffmpeg=(ffmpeg -nostdin -hide_banner -loglevel error)

# One input for every host: raw RGBA for ffmpeg and GStreamer, PNG in MOV for MLT (which it
# decodes bit for bit), PNG files for spumora-render. The lower half's alpha falls from left to
# right, so that straight alpha has to pass every host unchanged on the way in.
alpha_ramp="format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(Y,H/2),255,255-X*255/W)'"
run "${ffmpeg[@]}" -f lavfi -i "testsrc2=size=${W}x${H}:rate=$fps,$alpha_ramp" -frames:v $N \
  -pix_fmt rgba -f rawvideo "$T/in.rgba"
run "${ffmpeg[@]}" -f rawvideo -pix_fmt rgba -s ${W}x${H} -r $fps -i "$T/in.rgba" -c:v png "$T/in.mov"
run "${ffmpeg[@]}" -f rawvideo -pix_fmt rgba -s ${W}x${H} -r $fps -i "$T/in.rgba" \
  -start_number 0 "$T/in_%04d.png"

# spumora-render: the reference.
run "$render" -q -i "$T/in_####.png" -o "$T/render_####.png" -f 0-$((N - 1)) --fps $fps \
  --bubble-amount 200 --bubble-speed 3 --reflection-type $reflection_name \
  --shutter-angle $shutter_degrees "${render_looks[@]}" &&
  run "${ffmpeg[@]}" -start_number 0 -i "$T/render_%04d.png" -pix_fmt rgba -f rawvideo "$T/render.rgba"

# ffmpeg: the filter's name and its parameters by position.
run "${ffmpeg[@]}" -f rawvideo -pix_fmt rgba -s ${W}x${H} -r $fps -i "$T/in.rgba" \
  -vf "frei0r=filter_name=spumora:filter_params=$ffmpeg_params" -pix_fmt rgba -f rawvideo "$T/ffmpeg.rgba"

# melt: one worker without dropping frames, then four workers (four instances of the filter,
# each seeing some of the frames). melt 7.12 with several workers now and then writes no frame at
# all and exits 0, or hangs before its first frame, with any filter or none; such a start is tried
# again. Frames that come out different are never retried.
melt_render() {  # melt_render WORKERS
  local output=$T/melt$1.rgba attempt
  for attempt in 1 2 3 4 5; do
    rm -f "$output"
    timeout 30 melt -silent -profile $profile "$T/in.mov" -filter frei0r.spumora "${melt_props[@]}" \
      -consumer "avformat:$output" f=rawvideo vcodec=rawvideo pix_fmt=rgba \
      width=$W height=$H an=1 real_time=-$1 >"$T/log" 2>&1
    local rc=$?
    if [[ $rc -eq 0 && -s $output ]]; then
      return 0
    fi
    echo "melt with $1 workers: exit status $rc, $(stat -c %s "$output" 2>/dev/null || echo no) bytes written (start $attempt); once more"
  done
  cat "$T/log"
  fail "melt with $1 workers rendered nothing in five starts"
}
melt_render 1
melt_render 4

# GStreamer: the element is registered from info.name.
run gst-inspect-1.0 frei0r-filter-spumora &&
  run gst-launch-1.0 -q filesrc location="$T/in.rgba" \
    ! rawvideoparse format=rgba width=$W height=$H framerate=$fps \
    ! frei0r-filter-spumora "${gst_props[@]}" ! filesink location="$T/gst.rgba"

# A later start: ffmpeg seeks the input and keeps its timestamps, so the filter sees the times
# of frames seek_frame.. and must render what the full render rendered there.
seek_time=$(awk -v f=$seek_frame -v r=$fps 'BEGIN { split(r, q, "/"); printf "%.6f", f * q[2] / q[1] }')
run "${ffmpeg[@]}" -ss "$seek_time" -copyts -i "$T/in.mov" -frames:v 3 \
  -vf "frei0r=filter_name=spumora:filter_params=$ffmpeg_params" -pix_fmt rgba -f rawvideo "$T/seek.rgba"

for output in render ffmpeg melt1 melt4 gst; do
  [[ -f $T/$output.rgba ]] || continue
  size=$(stat -c %s "$T/$output.rgba")
  [[ $size -eq $((N * FRAME)) ]] || fail "$output.rgba holds $size bytes, not $N frames"
done
same "$T/ffmpeg.rgba" "$T/render.rgba" "ffmpeg against spumora-render"
same "$T/melt1.rgba" "$T/render.rgba" "melt (one worker) against spumora-render"
same "$T/melt4.rgba" "$T/melt1.rgba" "melt with four workers against one"
same "$T/gst.rgba" "$T/render.rgba" "gst-launch-1.0 against spumora-render"
frames_of "$T/ffmpeg.rgba" $seek_frame 3 >"$T/full_at_seek.rgba"
same "$T/seek.rgba" "$T/full_at_seek.rgba" "ffmpeg -ss -copyts against the full render"
if cmp -s "$T/ffmpeg.rgba" <(head -c $((N * FRAME)) /dev/zero); then
  fail "the frames hold no bubbles"
fi

if ((failures)); then
  echo "$case_name: $failures failures"
  exit 1
fi
echo "$case_name: ffmpeg, melt (1 and 4 workers), gst-launch-1.0 and spumora-render agree"
