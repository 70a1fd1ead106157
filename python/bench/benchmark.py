"""The module's goals, measured in one run beside the C++ benchmark they are set against (not a
test: nothing here fails on time).

  1. A 1080p uint8 frame through Effect.render, in sequence from frame 50 on the built-in card,
     against BM_Sequence/50/8 (the same frames through the stand-in host alone) plus one copy of
     a frame; the goal is at most 1.1 x that.
  2. Four Python threads rendering on one Effect against one thread, frames per second; the goal
     is at least 3.5 x.

Usage, from the checkout after building the linux preset:
  PYTHONPATH=build/linux/python /usr/bin/python3 python/bench/benchmark.py build/linux
"""

import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import av
import numpy as np

import spumora

WIDTH, HEIGHT = 1920, 1080
FIRST = 50


def card(build):
    """The renderer's built-in card: no bubbles, laid over the card itself."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "card.png")
        subprocess.run([os.path.join(build, "spumora-render"), "--card", f"{WIDTH}x{HEIGHT}",
                        "--bubble-amount", "0", "--background", "input", "-q", "-o", path],
                       check=True)
        with av.open(path) as container:
            return np.ascontiguousarray(next(container.decode(video=0)).to_ndarray(format="rgba"))


def sequence_benchmark_ms(build):
    run = subprocess.run([os.path.join(build, "spumora_bench"),
                          "--benchmark_filter=^BM_Sequence/50/8$", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=csv"],
                         check=True, capture_output=True, text=True)
    for line in run.stdout.splitlines():
        if line.startswith('"BM_Sequence/50/8_median"'):
            fields = line.split(",")  # name, iterations, real time, cpu time, unit
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[fields[4]]
            return float(fields[2]) * scale
    raise RuntimeError("BM_Sequence/50/8 printed no median:\n" + run.stdout)


def median_ms(work, repeats):
    times = []
    for i in range(repeats):
        start = time.perf_counter()
        work(i)
        times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times)


def render_ms(image, frames=60):
    effect = spumora.Effect()
    out = np.empty_like(image)
    effect.render(FIRST - 1, image, out=out)  # the instance one step behind, as the benchmark's
    return median_ms(lambda i: effect.render(FIRST + i, image, out=out), frames)


def copy_ms(image):
    out = np.empty_like(image)
    return median_ms(lambda i: np.copyto(out, image), 60)


def frames_per_second(image, threads, frames=240):
    """Frames in increasing order, each thread taking the next; timed after a first round that
    makes each thread's effect instance and its worlds."""
    effect = spumora.Effect()
    counter = iter(range(FIRST, FIRST + 4 * threads + frames))
    lock = threading.Lock()
    started = threading.Barrier(threads + 1)

    def work(warm_up):
        out = np.empty_like(image)
        for _ in range(warm_up):
            with lock:
                frame = next(counter)
            effect.render(frame, image, out=out)
        started.wait()
        while True:
            with lock:
                frame = next(counter, None)
            if frame is None:
                return
            effect.render(frame, image, out=out)

    workers = [threading.Thread(target=work, args=(4,)) for _ in range(threads)]
    for w in workers:
        w.start()
    started.wait()
    start = time.perf_counter()
    for w in workers:
        w.join()
    return frames / (time.perf_counter() - start)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/linux"
    image = card(build)
    bench = sequence_benchmark_ms(build)
    rendered = render_ms(image)
    copied = copy_ms(image)
    print(f"BM_Sequence/50/8 (median of 5)       {bench:8.3f} ms")
    print(f"one 1080p RGBA uint8 frame copy      {copied:8.3f} ms")
    print(f"Effect.render, 1080p uint8 (median)  {rendered:8.3f} ms = "
          f"{rendered / (bench + copied):.3f} x (BM_Sequence/50/8 + one copy); goal <= 1.1")
    one = frames_per_second(image, 1)
    four = frames_per_second(image, 4)
    print(f"one thread  {one:7.1f} frames/s")
    print(f"four threads {four:7.1f} frames/s = {four / one:.2f} x one thread; goal >= 3.5 "
          f"({os.cpu_count()} cores, shared)")


if __name__ == "__main__":
    main()
