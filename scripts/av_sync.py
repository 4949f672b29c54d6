"""The analysis half of av_sync.sh.

av_sync.py WORK RUN HEIGHT   one recorded run: aligns its sound with the capture's WAV,
                             finds the border blinks on screen, appends its figures to
                             WORK/results and prints them
av_sync.py WORK summary [LIMIT_MS]   the mean over the runs; with LIMIT_MS, exit status 1
                             when the mean lead or any run's is beyond it (twice for a run)

Times: the song's sample s is heard at L + s / 44100 on the recording's clock, where L is
found by cross-correlation. A blink in the capture's video frame k belongs to the tick
starting at sample 630 k (the song's ticks are one 70 Hz period long). The lead is how
much earlier the blink is seen than its tick is heard.

L holds for the whole recording only while the sound server plays the stream without a
break. When it falls behind once (an underrun: a little silence, then as much of the
stream dropped to catch up, as PulseAudio does) the song is heard a few milliseconds
earlier or later from then on, and the show's play status follows what is heard. So
each blink is measured against the sound around it: L is found again over the two
seconds about the blink, within 50 ms of the whole recording's L (the music repeats,
so a wider search could land on another bar).
"""
import json
import os
import sys

import numpy as np

RATE = 44100
PERIOD = 630      # samples per capture video frame
WIDTH = 24        # pixels per grabbed row
AROUND = RATE     # samples each side of a blink for its own alignment
NEAR = RATE // 20 # how far (samples) a blink's alignment may be from the whole one's


def read_wav_mono(path):
    data = open(path, "rb").read()
    at = data.find(b"data") + 8
    samples = np.frombuffer(data[at:], dtype="<i2").astype(np.float64)
    return samples.reshape(-1, 2).mean(axis=1)


def changes(values, threshold):
    """Indices where a level crosses between dark and light."""
    light = values > threshold
    return np.nonzero(light[1:] != light[:-1])[0] + 1


def lag_of(rec, ref):
    """d such that rec[i + d] ~ ref[i], by cross-correlation through the FFT."""
    n = 1 << int(np.ceil(np.log2(len(ref) + len(rec))))
    corr = np.fft.irfft(np.fft.rfft(rec, n) * np.conj(np.fft.rfft(ref, n)), n)
    d = int(np.argmax(corr))
    return d - n if d > n // 2 else d


def local_lag(rec, ref, d, centre):
    """The lag near d that best fits the recording's samples about `centre`."""
    a = max(0, centre - AROUND)
    b = min(len(rec), centre + AROUND)
    lo = max(0, a - d - NEAR)
    hi = min(len(ref), b - d + NEAR)
    if b - a < RATE // 2 or hi <= lo:
        return d
    seg = rec[a:b]
    part = ref[lo:hi]
    # rec[a + j] ~ part[j + e] means rec[i + (a - lo - e)] ~ ref[i]; search e about a - lo - d.
    n = 1 << int(np.ceil(np.log2(len(seg) + len(part))))
    corr = np.fft.irfft(np.fft.rfft(part, n) * np.conj(np.fft.rfft(seg, n)), n)
    centre_e = a - lo - d
    es = np.arange(centre_e - NEAR, centre_e + NEAR + 1)
    es = es[(es >= 0) & (es < n)]
    e = int(es[np.argmax(corr[es])])
    return a - lo - e


def one_run(work, run, height):
    ref = read_wav_mono(os.path.join(work, "ref.wav"))
    rec = np.fromfile(os.path.join(work, "audio%s.raw" % run), dtype="<i2").astype(np.float64)
    # Each packet of sound carries the wall clock of its capture, with the jitter of the
    # server's fragments; the sound itself has no gaps, so the first sample's time is the
    # median of each packet's time less the samples before it.
    packets = np.array([[float(v) for v in line.split(",")[:2]]
                        for line in open(os.path.join(work, "apackets%s" % run)) if line.strip()])
    before = np.concatenate([[0.0], np.cumsum(packets[:-1, 1])])
    audio_start = float(np.median(packets[:, 0] - before))
    if np.abs(rec).max() < 100:
        sys.exit("av_sync: run %s recorded no sound" % run)
    d = lag_of(rec, ref)

    # Screen: one grabbed frame per time; the border is the leftmost columns.
    times = np.array([float(t) for t in open(os.path.join(work, "vtimes%s" % run)) if t.strip()])
    frame_bytes = WIDTH * height
    video = np.fromfile(os.path.join(work, "video%s.raw" % run), dtype=np.uint8)
    count = min(len(times), len(video) // frame_bytes)
    video = video[: count * frame_bytes].reshape(count, height, WIDTH)
    times = times[:count]
    border = video[:, height // 2, 2].astype(np.int32)
    seen = times[changes(border, 60)]
    ref_border = np.fromfile(os.path.join(work, "ref_border.raw"), dtype=np.uint8).astype(np.int32)
    due_samples = changes(ref_border, 60) * PERIOD
    whole_due = audio_start + (d + due_samples) / RATE

    # Each blink seen belongs to the blink due nearest to it (blinks are 0.2 s or more apart),
    # due by the sound heard about it.
    leads = []
    shifts = []
    for t in seen:
        local = local_lag(rec, ref, d, int(round((t - audio_start) * RATE)))
        shifts.append(local - d)
        due = audio_start + (local + due_samples) / RATE
        k = int(np.argmin(np.abs(due - t)))
        lead = due[k] - t
        if abs(lead) < 0.1:
            leads.append(lead * 1000)
    leads = np.array(leads)

    # Pacing: intervals between grabs of the picture's middle that differ from the one before.
    mtimes = np.array([float(t) for t in open(os.path.join(work, "mtimes%s" % run)) if t.strip()])
    middle = np.fromfile(os.path.join(work, "middle%s.raw" % run), dtype=np.uint8)
    mcount = min(len(mtimes), len(middle) // 1024)
    middle = middle[: mcount * 1024].reshape(mcount, 1024)
    distinct = np.nonzero(np.any(middle[1:] != middle[:-1], axis=1))[0] + 1
    intervals = np.diff(mtimes[:mcount][distinct]) * 1000
    one_refresh = np.mean(np.abs(intervals - 1000 / 70) < 3.5) * 100 if len(intervals) else 0.0

    result = {
        "run": run, "lead_ms": float(leads.mean()) if len(leads) else None,
        "spread_ms": float(leads.std()) if len(leads) else None, "blinks": len(leads),
        "blinks_due": int(np.sum((whole_due > times[0]) & (whole_due < times[-1]))),
        "intervals": len(intervals), "one_refresh_pct": float(one_refresh),
        "median_interval_ms": float(np.median(intervals)) if len(intervals) else None,
        "leads_ms": [round(float(x), 1) for x in leads],
        "sound_shifts_ms": sorted({round(x * 1000 / RATE, 1) for x in shifts}),
    }
    with open(os.path.join(work, "results"), "a") as f:
        f.write(json.dumps(result) + "\n")
    print("run %s: picture leads sound by %.1f ms (sd %.1f, %d of %d blinks); pacing: %.1f %% of %d "
          "intervals one 70 Hz refresh (median %.1f ms)" % (
              run, result["lead_ms"] or float("nan"), result["spread_ms"] or float("nan"), result["blinks"],
              result["blinks_due"], one_refresh, len(intervals), result["median_interval_ms"] or float("nan")))
    moved = [x for x in result["sound_shifts_ms"] if abs(x) >= 1]
    if moved:
        print("run %s: the sound server's stream moved during the run (by %s ms against its start); "
              "blinks measured against the sound about them" % (run, ", ".join("%+.1f" % x for x in moved)))
    if not len(leads):
        sys.exit("av_sync: no blink of run %s could be matched" % run)


def summary(work, limit):
    runs = [json.loads(line) for line in open(os.path.join(work, "results"))]
    leads = [r["lead_ms"] for r in runs]
    mean = sum(leads) / len(leads)
    print("mean lead over %d runs: %.1f ms (runs: %s)" % (len(runs), mean, ", ".join("%+.1f" % x for x in leads)))
    if limit:
        limit = float(limit)
        if abs(mean) > limit or any(abs(x) > 2 * limit for x in leads):
            sys.exit("av_sync: beyond %.0f ms" % limit)


if __name__ == "__main__":
    if sys.argv[2] == "summary":
        summary(sys.argv[1], sys.argv[3] if len(sys.argv) > 3 else "")
    else:
        one_run(sys.argv[1], sys.argv[2], int(sys.argv[3]))
