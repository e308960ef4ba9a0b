#!/usr/bin/env python3
"""Reads the built LV2 bundle the way an RDF host does (Debian's sordi parses every
Turtle file into triples) and checks what hosts show of the plug-in: the release
version, the flanger class, a comment and the unit of every control, Sync as a
toggle, Speed Synced as an integer whose scale points name all nineteen divisions,
and no preset left over from the generator's program."""

import argparse
import re
import subprocess
import sys
from collections import defaultdict
from pathlib import Path

LV2 = "http://lv2plug.in/ns/lv2core#"
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"
ATOM = "http://lv2plug.in/ns/ext/atom#"
UNITS = "http://lv2plug.in/ns/extensions/units#"
DOAP = "http://usefulinc.com/ns/doap#"
PSET = "http://lv2plug.in/ns/ext/presets#"

# What the README's parameter table promises, by identifier.
UNITS_BY_CONTROL = {
    "delay": "ms", "lfo": "ms", "sync": None, "width": "degree", "speed": "hz",
    "speedSynced": None, "feedback": "pc", "color": "pc", "mix": "pc", "output": "db",
}  # fmt: skip
DIVISIONS = [
    f"1/{n}{kind}" for n in (64, 32, 16, 8, 4, 2) for kind in (" T", "", " D")
] + ["1 BAR"]

TERM = re.compile(r'<([^>]*)>|(_:\S+)|"((?:[^"\\]|\\.)*)"(?:\^\^<[^>]*>|@\S+)?')


def triples(bundle):
    graph = defaultdict(lambda: defaultdict(list))
    for ttl in sorted(bundle.glob("*.ttl")):
        out = subprocess.run(
            ["sordi", "-i", "turtle", "-o", "ntriples", ttl.resolve().as_uri()],
            check=True, capture_output=True, text=True,
        ).stdout  # fmt: skip
        for line in out.splitlines():
            terms = [next(t for t in m.groups() if t is not None) for m in TERM.finditer(line)]
            if len(terms) == 3:
                # Blank nodes are local to a file.
                terms = [f"{ttl.name}/{t}" if t.startswith("_:") else t for t in terms]
                graph[terms[0]][terms[1]].append(terms[2])
    return graph


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bundle", type=Path)
    parser.add_argument("--uri", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()

    graph = triples(args.bundle)
    plugin = graph[args.uri]
    problems = []

    def expect(condition, message):
        if not condition:
            problems.append(message)

    _, minor, micro = args.version.split(".")
    expect(plugin[LV2 + "minorVersion"] == [minor], f"minor version {plugin[LV2 + 'minorVersion']}, not {minor}")
    expect(plugin[LV2 + "microVersion"] == [micro], f"micro version {plugin[LV2 + 'microVersion']}, not {micro}")
    expect(int(minor) % 2 == 0 and int(minor) > 0, "an odd or zero minor version marks a development release")
    revisions = [graph[r][DOAP + "revision"] for r in plugin[DOAP + "release"]]
    expect(revisions == [[args.version]], f"release {revisions}, not {args.version}")
    expect(LV2 + "FlangerPlugin" in plugin[RDF + "type"], "not filed as a flanger")
    expect(DOAP + "Project" in plugin[RDF + "type"], "carries doap properties without being a doap:Project")
    expect(plugin[DOAP + "license"], "no licence")
    expect(plugin[DOAP + "maintainer"], "no maintainer")
    expect(plugin[RDFS + "comment"], "no comment on the plug-in")

    for control, unit in UNITS_BY_CONTROL.items():
        subject = graph[f"{args.uri}:{control}"]
        expect(len(subject[RDFS + "comment"]) == 1, f"{control}: {len(subject[RDFS + 'comment'])} comments")
        units = [UNITS + unit] if unit else []
        expect(subject[UNITS + "unit"] == units, f"{control}: unit {subject[UNITS + 'unit']}, not {units}")

    expect(graph[f"{args.uri}:sync"][RDFS + "range"] == [ATOM + "Bool"], "Sync is not a toggle")
    speed_synced = graph[f"{args.uri}:speedSynced"]
    expect(speed_synced[RDFS + "range"] == [ATOM + "Int"], "Speed Synced is not an integer")
    points = {int(graph[p][RDF + "value"][0]): graph[p][RDFS + "label"][0] for p in speed_synced[LV2 + "scalePoint"]}
    expect(points == dict(enumerate(DIVISIONS)), f"Speed Synced's scale points are {points}")

    presets = [s for s, p in graph.items() if PSET + "Preset" in p[RDF + "type"]]
    expect(all(graph[s][RDFS + "label"] for s in presets), f"presets without a label: {presets}")
    expect(f"{args.uri}:preset1" not in presets, "the generator's program preset is still there")

    for problem in problems:
        print(f"lv2-data: {problem}")
    print(f"lv2-data: {len(graph)} subjects read, {len(problems)} problems")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
