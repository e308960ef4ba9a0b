#!/usr/bin/env bash
# Runs the side-by-side benchmark and prints one markdown report on standard output:
# ns per channel-sample of the flanger (processor object, the LV2 binary driven through
# its descriptor in the same program, and the VST3 and LV2 binaries through JUCE's host),
# Calf's and SWH's flangers and juce::dsp::Chorus, all on the same 10 s of stereo
# noise in 512-sample blocks with the settings moving, with each figure relative to
# ours through LV2 and through the processor object; then the cost of block size and
# instance count, and the memory per instance. The benchmarks' own output goes to
# standard error.
#
# usage: benchmarks/run-peer-table.sh [build-dir]     (default: build)
#   REPETITIONS=n   runs of every contender, in shuffled order; the table shows the
#                   median (default 5; the scale figures use at most 3)
#   NO_BUILD=1      use the programs as they are instead of bringing them up to date
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
repetitions=${REPETITIONS:-5}
scale_repetitions=$((repetitions < 3 ? repetitions : 3))

peer_program="$build/benchmarks/quillmoth_peer_benchmarks"
processor_program="$build/benchmarks/quillmoth_benchmarks"

if [ -z "${NO_BUILD:-}" ]; then
  cmake --build "$build" --target quillmoth_benchmarks quillmoth_peer_benchmarks >&2
fi
for program in "$peer_program" "$processor_program"; do
  if [ ! -x "$program" ]; then
    echo "run-peer-table: $program is missing; the hosted one needs the host tests (QUILLMOTH_TEST_GROUPS with host)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

load_before=$(uptime)
shuffled=(--benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
  --benchmark_out_format=json)

"$peer_program" --benchmark_repetitions="$repetitions" "${shuffled[@]}" \
  --benchmark_out="$work/hosted.json" >&2
"$processor_program" --benchmark_filter='^(processor|chorus|lv2)/peerSetup(/AVX2|/SSE4)?$' \
  --benchmark_repetitions="$repetitions" "${shuffled[@]}" --benchmark_out="$work/in-process.json" >&2
"$processor_program" --benchmark_filter='^scale/' --benchmark_repetitions="$scale_repetitions" "${shuffled[@]}" \
  --benchmark_out="$work/scale.json" >&2
# A process of its own, so that memory freed by other benchmarks does not hide the growth.
"$processor_program" --benchmark_filter='^memory/' --benchmark_out_format=json \
  --benchmark_out="$work/memory.json" >&2
load_after=$(uptime)

python3 - "$work" "$repetitions" "$scale_repetitions" "$load_before" "$load_after" <<'EOF'
import json, os, sys

work, repetitions, scale_repetitions, load_before, load_after = sys.argv[1:6]

def runs(name):
    with open(os.path.join(work, name)) as f:
        data = json.load(f)
    return data["context"], data["benchmarks"]

def by_name(benchmarks):
    """{run name: {"median": ns, "cv": fraction, counters...}} or {"error": text}."""
    found = {}
    for b in benchmarks:
        entry = found.setdefault(b["run_name"], {})
        if b.get("error_occurred"):
            entry["error"] = b.get("error_message", "failed")
            continue
        aggregate = b.get("aggregate_name")
        if aggregate == "median" or (aggregate is None and "median" not in entry):
            entry["median"] = b["per_channel_sample"] * 1e9 if "per_channel_sample" in b else None
            for key in ("peak", "nonfinite", "accounted_bytes", "heap_bytes", "rss_bytes", "sizeof_bytes"):
                if key in b:
                    entry[key] = b[key]
        elif aggregate == "cv" and "per_channel_sample" in b:
            entry["cv"] = b["per_channel_sample"]
    return found

context, hosted = runs("hosted.json")
_, in_process = runs("in-process.json")
_, scale = runs("scale.json")
_, memory = runs("memory.json")
figures = {**by_name(hosted), **by_name(in_process)}

contenders = [
    ("processor/peerSetup", "Quillmoth, processor object (in process)"),
    ("peer/quillmoth/VST3", "Quillmoth, VST3 binary (hosted)"),
    ("lv2/peerSetup", "Quillmoth, LV2 binary through its descriptor (in process, control ports)"),
    ("peer/quillmoth/LV2", "Quillmoth, LV2 binary (hosted by JUCE)"),
    ("peer/calf", "Calf Flanger (LV2, stereo)"),
    ("peer/swh", "SWH Flanger (LV2, mono: two instances)"),
    ("chorus/peerSetup", "juce::dsp::Chorus (in process, fixed settings)"),
    ("processor/peerSetup/AVX2", "Quillmoth, processor object, kernels held to AVX2"),
    ("processor/peerSetup/SSE4", "Quillmoth, processor object, kernels held to SSE4"),
]

def ns(entry):
    return entry.get("median") if entry else None

def ratio(value, reference):
    return f"{value / reference:.2f}" if value and reference else "n/a"

ours_lv2 = ns(figures.get("peer/quillmoth/LV2"))
ours_processor = ns(figures.get("processor/peerSetup"))

print("## Flanger cost side by side")
print()
print(f"48 kHz, 10 s of stereo white noise, 512-sample blocks, every setting of the hosted and in-process "
      f"plug-ins set to a new random value every 8 blocks; median of {repetitions} runs in shuffled order, "
      f"CPU time of the benchmark thread, denormals flushed as a host's audio thread does. "
      f"Cost relative to ours: above 1 is slower than ours.")
print()
print(f"- machine: {context.get('num_cpus')} CPUs at {context.get('mhz_per_cpu')} MHz, "
      f"benchmark library built as {context.get('library_build_type')}")
print(f"- load before: {load_before.strip()}")
print(f"- load after:  {load_after.strip()}")
print()
print("| Contender | ns per channel-sample | spread (cv) | vs ours via LV2 | vs ours as processor | peak output | non-finite samples |")
print("|---|---:|---:|---:|---:|---:|---:|")
for key, label in contenders:
    entry = figures.get(key, {"error": "not run"})
    if "error" in entry or entry.get("median") is None:
        print(f"| {label} | n/a: {entry.get('error', 'no figure')} | | | | | |")
        continue
    value = entry["median"]
    cv = f"{entry['cv'] * 100:.1f} %" if "cv" in entry else ""
    print(f"| {label} | {value:.2f} | {cv} | {ratio(value, ours_lv2)} | {ratio(value, ours_processor)} "
          f"| {entry.get('peak', 0):.3g} | {int(entry.get('nonfinite', 0))} |")

scale_figures = by_name(scale)

def scale_table(title, prefix, column, reference_key):
    rows = sorted(((int(name.rsplit("/", 1)[1]), e) for name, e in scale_figures.items() if name.startswith(prefix)),
                  key=lambda row: row[0])
    reference = ns(scale_figures.get(prefix + reference_key))
    print()
    print(f"### {title}")
    print()
    print(f"| {column} | ns per channel-sample | spread (cv) | vs {reference_key} |")
    print("|---:|---:|---:|---:|")
    for size, entry in rows:
        if "error" in entry or entry.get("median") is None:
            print(f"| {size} | n/a: {entry.get('error', 'no figure')} | | |")
            continue
        cv = f"{entry['cv'] * 100:.1f} %" if "cv" in entry else ""
        print(f"| {size} | {entry['median']:.2f} | {cv} | {ratio(entry['median'], reference)} |")

scale_table(f"Processor object by block size (settings move every 4096 samples; median of {scale_repetitions})",
            "scale/blockSize/", "Block size", "512")
scale_table(f"Instances running at once, round-robin per 512-sample block, 1 s each (median of {scale_repetitions})",
            "scale/instances/", "Instances", "1")

print()
print("### Memory per instance (prepared at 48 kHz / 512, after one block)")
print()
memory_figures = next(iter(by_name(memory).values()), {})
if "error" in memory_figures:
    print(f"n/a: {memory_figures['error']}")
else:
    print("| Measure | bytes | MiB |")
    print("|---|---:|---:|")
    for key, label in (("sizeof_bytes", "sizeof (OSKELDAudioProcessor)"),
                       ("accounted_bytes", "accounted: object + delay lines + pre-delay + working copy"),
                       ("heap_bytes", "heap growth (malloc in use)"),
                       ("rss_bytes", "resident set growth")):
        if key in memory_figures:
            print(f"| {label} | {memory_figures[key]:.0f} | {memory_figures[key] / 1048576:.2f} |")
EOF
