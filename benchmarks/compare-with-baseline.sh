#!/usr/bin/env bash
# The processor's cost on each kernel target, side by side with an earlier commit's
# engine: builds that commit's benchmarks into build-baseline/ (git archive, no checkout
# is touched) and runs both programs' peer workload in alternation, several rounds.
#
#   benchmarks/compare-with-baseline.sh [COMMIT] [ROUNDS]
#
# COMMIT defaults to c4e91fa, the last engine with hand-written intrinsics, whose rows are
# "widest" (AVX-512 here), "avx2" and "sse2" (its hand-written code held to those; the
# loops it left to the compiler still ran on the widest set). A later commit is compared
# target by target. Needs build/ to be built.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:-c4e91fa}
rounds=${2:-5}
base="$root/build-baseline"
new_program="$root/build/benchmarks/quillmoth_benchmarks"
old_program="$base/build/benchmarks/quillmoth_benchmarks"

[ -x "$new_program" ] || { echo "compare-with-baseline: build $new_program first" >&2; exit 1; }

if [ ! -x "$old_program" ] || [ "$(cat "$base/commit" 2>/dev/null)" != "$commit" ]; then
  rm -rf "$base/src"
  mkdir -p "$base/src"
  git -C "$root" archive "$commit" | tar -x -C "$base/src"
  # The same JUCE tree as this checkout (and the same compiler cache entries).
  [ -e "$root/.cache" ] && ln -sfn "$(readlink -f "$root/.cache")" "$base/src/.cache"
  cmake -S "$base/src" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -Wno-dev \
    -DQUILLMOTH_BUILD_TESTS=OFF -DQUILLMOTH_BUILD_TOOLS=OFF -DQUILLMOTH_TEST_GROUPS= >"$base/configure.log" 2>&1 || {
    cat "$base/configure.log"
    exit 1
  }
  cmake --build "$base/build" -j "$(nproc)" --target quillmoth_benchmarks >&2
  echo "$commit" >"$base/commit"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for round in $(seq 1 "$rounds"); do
  echo "round $round of $rounds" >&2
  "$old_program" --benchmark_filter='^processor/peerSetup' --benchmark_format=json >"$work/old-$round.json"
  "$new_program" --benchmark_filter='^processor/peerSetup' --benchmark_format=json >"$work/new-$round.json"
done

python3 - "$work" "$rounds" "$commit" <<'PY'
import json, os, statistics, sys

work, rounds, commit = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def figures(prefix):
    values = {}
    for r in range(1, rounds + 1):
        with open(os.path.join(work, f"{prefix}-{r}.json")) as f:
            for b in json.load(f)["benchmarks"]:
                if "per_channel_sample" in b:
                    values.setdefault(b["name"], []).append(b["per_channel_sample"] * 1e9)
    return {name: statistics.median(v) for name, v in values.items()}

old, new = figures("old"), figures("new")
pairs = [("AVX3", "processor/peerSetup"), ("AVX2", "processor/peerSetup/avx2"),
         ("SSE4", "processor/peerSetup/sse2"), ("SSSE3", "processor/peerSetup/sse2"),
         ("SCALAR", "processor/peerSetup/sse2"),
         ("EMU128", "processor/peerSetup/sse2"), ("NEON", None)]
print(f"ns per channel-sample, peer workload (48 kHz, block 512), median of {rounds} alternating rounds")
print()
print(f"| kernel target | {commit} (row) | now | now / before |")
print("|---|---:|---:|---:|")
for target, old_name in pairs:
    now = new.get(f"processor/peerSetup/{target}")
    if now is None:
        continue
    # A baseline on kernel targets has a row of the same name; the hand-written engine has not.
    if f"processor/peerSetup/{target}" in old:
        old_name = f"processor/peerSetup/{target}"
    before = old.get(old_name) if old_name else None
    shown = f"{before:.2f} ({old_name.split('/')[-1]})" if before else "n/a"
    ratio = f"{now / before:.2f}" if before else "n/a"
    print(f"| {target} | {shown} | {now:.2f} | {ratio} |")
PY
