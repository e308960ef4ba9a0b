#!/usr/bin/env python3
"""Audio files for the comparisons between builds for different processors.

  audio_files.py compare A B        same bits (any NaN equals any NaN), exit 1 if not
  audio_files.py hostile OUT.wav    writes the hostile test signal as 32-bit float WAV

Files are compared as raw 32-bit floats (.f32) or as WAV files: everything outside the
sample data must be the same bytes (but libsndfile's peak chunk), and the samples the same bits. A comparison also
fails when the first file holds next to no sound, so that two broken builds writing
the same silence cannot pass.
"""
import math
import struct
import sys

FLOAT_MIN_NORMAL = 1.1754943508222875e-38


def wav_parts(data):
    """(header bytes without the samples, sample bytes, is float) of a RIFF WAVE file."""
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    pos, header, samples, is_float = 12, bytearray(data[:12]), None, False
    while pos + 8 <= len(data):
        tag, size = data[pos : pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8 : pos + 8 + size]
        if tag == b"fmt ":
            fmt, bits = struct.unpack_from("<H", body, 0)[0], struct.unpack_from("<H", body, 14)[0]
            if fmt == 0xFFFE:
                fmt = struct.unpack_from("<H", body, 24)[0]
            is_float = fmt == 3 and bits == 32
        if tag == b"data":
            samples = body
            header += data[pos : pos + 8]
        elif tag == b"PEAK":
            # libsndfile's peak chunk is the writer's summary of the samples (compared
            # below), stamped with the second it was written; its peak of a signal with
            # NaNs and infinities differs between libsndfile's x86 and Arm builds.
            pass
        else:
            header += data[pos : pos + 8 + size + (size & 1)]
        pos += 8 + size + (size & 1)
    if samples is None:
        raise ValueError("no sample data")
    return bytes(header), samples, is_float


def parts(path):
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".f32"):
        return b"", data, True
    return wav_parts(data)


def floats(raw):
    return struct.unpack("<%df" % (len(raw) // 4), raw[: len(raw) // 4 * 4])


def compare(a, b):
    header_a, samples_a, is_float = parts(a)
    header_b, samples_b, _ = parts(b)
    if header_a != header_b:
        return "the files' headers differ"
    if len(samples_a) != len(samples_b):
        return "%d against %d bytes of samples" % (len(samples_a), len(samples_b))
    if not is_float:
        if samples_a != samples_b:
            first = next(i for i in range(len(samples_a)) if samples_a[i] != samples_b[i])
            return "sample bytes differ from byte %d" % first
        return None
    values_a, values_b = floats(samples_a), floats(samples_b)
    sounding = sum(1 for x in values_a if math.isfinite(x) and abs(x) >= FLOAT_MIN_NORMAL)
    if sounding < len(values_a) // 4:
        return "only %d of %d samples sound: nothing to compare" % (sounding, len(values_a))
    for i in range(0, len(samples_a), 4):
        if samples_a[i : i + 4] != samples_b[i : i + 4]:
            x, y = values_a[i // 4], values_b[i // 4]
            if not (math.isnan(x) and math.isnan(y)):
                return "sample %d differs: %r against %r" % (i // 4, x, y)
    return None


def hostile(path, rate=48000, seconds=3):
    """Stereo noise and a saw with NaN, infinities, subnormals and full scale in it."""
    frames, state, samples = rate * seconds, 12345, []
    for i in range(frames):
        for ch in range(2):
            state = (state * 1103515245 + 12345) % 2**31
            noise = (state / 2**31 * 2 - 1) * 0.25
            samples.append(((i * (3 + ch)) % 200 - 100) / 400 + noise)
    nan, inf = float("nan"), float("inf")

    def fill(start, end, value, channel=None):
        for i in range(start, end):
            for ch in (0, 1) if channel is None else (channel,):
                samples[2 * i + ch] = value(i)

    fill(6000, 6004, lambda i: nan, channel=0)
    fill(9000, 9001, lambda i: inf, channel=1)
    fill(12000, 12001, lambda i: -inf)
    fill(15000, 15100, lambda i: (1e-40, -3e-39, 1e-45)[i % 3])
    fill(20000, 24000, lambda i: 1.0 if (i // 37) % 2 == 0 else -1.0)
    fill(30000, 30050, lambda i: nan)
    fill(36000, 36100, lambda i: inf if i % 2 == 0 else -inf)
    fill(38000, 60000, lambda i: 1e-39 if i % 2 == 0 else -1e-39)
    fill(90000, 96000, lambda i: 1.0 if (i // 11) % 2 == 0 else -1.0)
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, 2, rate, rate * 8, 8, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def main(argv):
    if len(argv) == 4 and argv[1] == "compare":
        problem = compare(argv[2], argv[3])
        if problem:
            print("%s / %s: %s" % (argv[2], argv[3], problem))
            return 1
        return 0
    if len(argv) == 3 and argv[1] == "hostile":
        hostile(argv[2])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
