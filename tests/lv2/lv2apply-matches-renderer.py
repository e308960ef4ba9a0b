#!/usr/bin/env python3
"""Renders files through the built LV2 plug-in with Debian's lv2apply (which runs the
plug-in one sample per run, with no host features at all) and through quillmoth-render
--block 1 with the same settings, and requires the two to be identical sample for sample.
Also checks that the plug-in's bypass (the "enabled" port at 0) passes the input through
unchanged, and that the default settings sound different from the bypass."""

import argparse
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

# name, channels, sample rate, settings (port symbol -> value; the renderer gets the same)
CASES = [
    ("defaults", 2, 48000, {}),
    ("a slow deep sweep", 2, 48000, {"lfo": 6, "speed": 0.25, "feedback": 70, "width": 90, "output": -3}),
    ("sync on without a tempo", 2, 48000, {"sync": 1, "speedSynced": 10, "feedback": 80, "width": 45}),
    ("95 % feedback behind a pre-delay", 2, 44100, {"feedback": 95, "delay": 110, "color": 30, "lfo": 12.5}),
    ("a mono input file", 1, 48000, {"mix": 100, "width": 180, "speed": 3, "lfo": 2}),
    ("full wet at 96 kHz", 2, 96000, {"mix": 100, "color": 0, "speed": 7.5, "output": 6}),
]

WAVE_FORMAT_IEEE_FLOAT = 3
WAVE_FORMAT_EXTENSIBLE = 0xFFFE


def write_float_wav(path, channels, rate, frames):
    data = struct.pack(f"<{len(frames)}f", *frames)
    fmt = struct.pack("<HHIIHH", WAVE_FORMAT_IEEE_FLOAT, channels, rate, rate * channels * 4, channels * 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    path.write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)


def read_float_wav(path):
    """(channels, rate, interleaved samples) of a 32-bit float WAV."""
    raw = path.read_bytes()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError(f"{path} is not a WAV file")
    position, fmt, data = 12, None, None
    while position + 8 <= len(raw):
        chunk, size = raw[position : position + 4], struct.unpack("<I", raw[position + 4 : position + 8])[0]
        body = raw[position + 8 : position + 8 + size]
        if chunk == b"fmt ":
            fmt = body
        elif chunk == b"data":
            data = body
        position += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == WAVE_FORMAT_EXTENSIBLE:
        tag = struct.unpack("<H", fmt[24:26])[0]
    if tag != WAVE_FORMAT_IEEE_FLOAT or bits != 32:
        raise ValueError(f"{path} does not hold 32-bit floats (format {tag}, {bits} bits)")
    return channels, rate, struct.unpack(f"<{len(data) // 4}f", data)


def test_signal(channels, rate, seconds=1.5):
    """A chord with a little noise, different on each side; deterministic."""
    noise = random.Random(17)
    frames = []
    for i in range(int(rate * seconds)):
        t = i / rate
        for ch in range(channels):
            chord = math.sin(2 * math.pi * 220 * t) + math.sin(2 * math.pi * (277.2 + 3 * ch) * t)
            chord += math.sin(2 * math.pi * 329.6 * t)
            frames.append(0.25 * chord + 0.1 * (2 * noise.random() - 1))
    return frames


def run(command, env=None):
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        raise RuntimeError(f"{command[0]} exited with {result.returncode}:\n{result.stdout}{result.stderr}")


def compare(name, ours, theirs):
    """A problem description, or None when the two are identical (NaN equals NaN)."""
    if ours[:2] != theirs[:2]:
        return f"{name}: lv2apply wrote {ours[0]} channels at {ours[1]} Hz, the renderer {theirs[0]} at {theirs[1]}"
    a, b = ours[2], theirs[2]
    if len(a) != len(b):
        return f"{name}: lv2apply wrote {len(a)} samples, the renderer {len(b)}"
    differing = [i for i, (x, y) in enumerate(zip(a, b)) if x != y and not (math.isnan(x) and math.isnan(y))]
    if differing:
        first = differing[0]
        largest = max(abs(a[i] - b[i]) for i in differing)
        return (f"{name}: {len(differing)} of {len(a)} samples differ, the first at frame {first // 2} "
                f"({a[first]!r} against {b[first]!r}), the largest by {largest:.3g}")
    if max(abs(x) for x in a) < 0.05:
        return f"{name}: the output is silent, nothing was compared"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lv2apply", default="lv2apply")
    parser.add_argument("--renderer", required=True)
    parser.add_argument("--bundle", required=True, type=Path)
    parser.add_argument("--uri", required=True)
    args = parser.parse_args()

    env = dict(os.environ, LV2_PATH=str(args.bundle.resolve().parent))
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        for name, channels, rate, settings in CASES:
            source, hosted, rendered = work / "in.wav", work / "lv2.wav", work / "render.wav"
            write_float_wav(source, channels, rate, test_signal(channels, rate))
            controls = [arg for symbol, value in settings.items() for arg in ("-c", symbol, str(value))]
            run([args.lv2apply, "-i", str(source), "-o", str(hosted), *controls, args.uri], env)
            sets = [arg for symbol, value in settings.items() for arg in ("--set", f"{symbol}={value}")]
            run([args.renderer, str(source), str(rendered), "--block", "1", "--bits", "32f", "--force", *sets])
            problem = compare(name, read_float_wav(hosted), read_float_wav(rendered))
            print(f"lv2apply: {name}: {'identical' if problem is None else 'DIFFERENT'}")
            if problem:
                problems.append(problem)

        # Bypassed, the input comes out unchanged, on both sides.
        source, hosted = work / "in.wav", work / "lv2.wav"
        write_float_wav(source, 2, 48000, test_signal(2, 48000, 0.5))
        run([args.lv2apply, "-i", str(source), "-o", str(hosted), "-c", "enabled", "0", args.uri], env)
        if read_float_wav(hosted)[2] != read_float_wav(source)[2]:
            problems.append("bypass: the output is not the input")
        run([args.lv2apply, "-i", str(source), "-o", str(hosted), args.uri], env)
        if read_float_wav(hosted)[2] == read_float_wav(source)[2]:
            problems.append("enabled: the output is the input, the effect did nothing")
        print(f"lv2apply: bypass: {'passes the input through' if not problems else 'checked'}")

    for problem in problems:
        print(f"lv2apply: {problem}", file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
