#!/usr/bin/env bash
# Measures how far the picture of the live show is from its sound, through a real sound
# server: a private PulseAudio with a null sink, the demo in an Xvfb display on SDL's
# pulseaudio driver, ffmpeg grabbing a strip of the window (border and picture, 210 grabs
# a second) and the sink's monitor on one clock. The recorded sound is aligned with the
# capture tool's WAV by cross-correlation; each border blink seen on screen is compared
# with the song time of the same blink in the capture. Prints, per run, the picture's lead
# over the sound (mean, spread, events) and the frame pacing seen on screen.
#
# usage: scripts/av_sync.sh [BUILD_DIR]    (default build; needs demo, capture and data)
# Environment: AV_RUNS (default 3), AV_SECONDS (seconds recorded per run, default 30),
# AV_LIMIT_MS (fail when |mean lead| is above it; unset: report only), PULSE_LATENCY_MSEC
# (passed to the demo: more buffering in the sound server), AV_KEEP (keep the work folder).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${AV_RUNS:-3}
seconds=${AV_SECONDS:-30}
for tool in pulseaudio pactl Xvfb xwininfo ffmpeg ffprobe; do
    command -v "$tool" >/dev/null || { echo "av_sync: $tool is missing (scripts/packages.sh installs it)" >&2; exit 1; }
done
[ -x "$build/demo" ] && [ -x "$build/capture" ] && [ -d "$build/data" ] ||
    { echo "av_sync: $build needs demo, capture and data (build the targets demo, capture and data)" >&2; exit 1; }

work=$(mktemp -d /tmp/av_sync.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -n "${AV_KEEP:-}" ] && echo "av_sync: kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

# The reference: the capture's sound and the border of each of its video frames, for as
# long as the recording can reach into the song.
frames=$(( (seconds + 5) * 70 ))
(cd "$build/data" && "$build/capture" --wav "$work/ref.wav" --png "$work/png" --scale 1 \
    --to-frame "$frames" >/dev/null 2>"$work/capture.log") ||
    { echo "av_sync: capture failed:" >&2; tail -3 "$work/capture.log" >&2; exit 1; }
ffmpeg -loglevel error -framerate 70 -i "$work/png/frame-%06d.png" -vf "crop=1:1:2:2,format=gray" \
    -f rawvideo "$work/ref_border.raw"
rm -rf "$work/png"

# A private sound server: nothing of the user's is touched.
export HOME="$work/home" PULSE_RUNTIME_PATH="$work/pulse" PULSE_STATE_PATH="$work/pulse"
mkdir -p "$HOME" "$PULSE_RUNTIME_PATH"
export PULSE_SERVER="unix:$work/pulse/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=file:"$work/pulse.log" \
    -L "module-null-sink sink_name=null rate=44100" \
    -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" &
pids+=($!)
display=""
for n in $(seq 140 199); do
    [ -e "/tmp/.X$n-lock" ] && continue
    # -noreset: the server stays up as it is when a run's last client goes (a reset in
    # between left the next run's demo without a display).
    Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    display=":$n"
    break
done
for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && DISPLAY=$display xwininfo -root >/dev/null 2>&1 && break
    sleep 0.1
done

for run in $(seq "$runs"); do
    rec="$work/rec$run.nut"
    (cd "$build/data" && DISPLAY=$display SDL_AUDIODRIVER=pulseaudio exec "$build/demo" >"$work/demo$run.log" 2>&1) &
    demo=$!
    pids+=($demo)
    geometry=""
    for _ in $(seq 100); do
        # (A window that goes while the tree is read fails xwininfo: look again.)
        geometry=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null |
            sed -n 's/.*"kuvakalastamo".* \([0-9]*x[0-9]*+[0-9]*+[0-9]*\) .*/\1/p' | head -1) || geometry=
        [ -n "$geometry" ] && break
        sleep 0.05
    done
    [ -n "$geometry" ] || { echo "av_sync: the demo's window did not appear" >&2; cat "$work/demo$run.log" >&2; exit 1; }
    x=$(echo "$geometry" | cut -d+ -f2)
    y=$(echo "$geometry" | cut -d+ -f3)
    # A column 24 pixels wide down the whole window (the left border and the picture's
    # edge), and a square in the middle of the picture, which moves in every frame.
    width=$(echo "$geometry" | cut -dx -f1)
    height=$(echo "$geometry" | cut -dx -f2 | cut -d+ -f1)
    middle="$display+$((x + width / 2 - 16)),$((y + height / 2 - 16))"
    # The grabs' and the monitor's times are both the wall clock: kept as they are (-copyts);
    # each input's length is limited on its own.
    ffmpeg -loglevel error -y -nostdin -thread_queue_size 4096 -t "$seconds" -f x11grab \
        -framerate 210 -video_size "24x$height" -i "$display+$((x + 4)),$y" -thread_queue_size 4096 \
        -t "$seconds" -f pulse -sample_rate 44100 -channels 2 -i null.monitor -thread_queue_size 4096 \
        -t "$seconds" -f x11grab -framerate 210 -video_size 32x32 -i "$middle" -copyts -fps_mode passthrough \
        -map 0:v -map 2:v -c:v rawvideo -pix_fmt gray -map 1:a -c:a pcm_s16le "$rec"
    kill "$demo" 2>/dev/null || true
    wait "$demo" 2>/dev/null || true
    # One line per grabbed frame: its time; the sound's first sample time.
    ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 "$rec" >"$work/vtimes$run"
    ffprobe -v error -select_streams v:1 -show_entries frame=pts_time -of csv=p=0 "$rec" >"$work/mtimes$run"
    ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,duration_time -of csv=p=0 "$rec" >"$work/apackets$run"
    ffmpeg -loglevel error -y -i "$rec" -fps_mode passthrough -map 0:v:0 -f rawvideo "$work/video$run.raw" \
        -fps_mode passthrough -map 0:v:1 -f rawvideo "$work/middle$run.raw" \
        -map 0:a -ac 1 -f s16le "$work/audio$run.raw"
    rm -f "$rec"
    /usr/bin/python3 scripts/av_sync.py "$work" "$run" "$height" || exit 1
done
/usr/bin/python3 scripts/av_sync.py "$work" summary "${AV_LIMIT_MS:-}"
