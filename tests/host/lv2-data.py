#!/usr/bin/env python3
"""Reads the built LV2 bundle the way an RDF host does (Debian's sordi parses every
Turtle file into triples) and checks what hosts show of the plug-in: the release
version, the flanger class, no required feature, a control port per parameter in host
order with its name, range, comment and unit, Sync as a toggle, Speed Synced as an
integer enumeration whose scale points name all nineteen divisions, the bypass port,
the optional time input, the UI as the UI's binary expects it, and presets made of a
value for every control."""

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
UI = "http://lv2plug.in/ns/extensions/ui#"
TIME = "http://lv2plug.in/ns/ext/time#"

# What the README's parameter table promises, by identifier, in host order.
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

    expect(not plugin[LV2 + "requiredFeature"], f"requires {plugin[LV2 + 'requiredFeature']}")
    ports = {graph[p][LV2 + "symbol"][0]: graph[p] for p in plugin[LV2 + "port"] if graph[p][LV2 + "symbol"]}
    expect(len(ports) == len(plugin[LV2 + "port"]) == 16, f"{len(plugin[LV2 + 'port'])} ports: {sorted(ports)}")

    def index(symbol):
        return int(ports.get(symbol, {}).get(LV2 + "index", ["-1"])[0])

    for position, (control, unit) in enumerate(UNITS_BY_CONTROL.items()):
        port = ports.get(control)
        if port is None:
            problems.append(f"no port {control}")
            continue
        expect(index(control) == position, f"{control}: index {index(control)}, not {position}")
        expect({LV2 + "InputPort", LV2 + "ControlPort"} <= set(port[RDF + "type"]), f"{control}: not a control input")
        expect(len(port[RDFS + "comment"]) == 1, f"{control}: {len(port[RDFS + 'comment'])} comments")
        expect(len(port[LV2 + "name"]) == 1, f"{control}: no name")
        for bound in ("minimum", "maximum", "default"):
            expect(len(port[LV2 + bound]) == 1, f"{control}: no {bound}")
        if port[LV2 + "default"] and port[LV2 + "minimum"] and port[LV2 + "maximum"]:
            low, high, default = (float(port[LV2 + b][0]) for b in ("minimum", "maximum", "default"))
            expect(low <= default <= high, f"{control}: default {default} outside {low}..{high}")
        units = [UNITS + unit] if unit else []
        expect(port[UNITS + "unit"] == units, f"{control}: unit {port[UNITS + 'unit']}, not {units}")

    sync = ports.get("sync", {})
    expect(sync.get(LV2 + "portProperty") == [LV2 + "toggled"], "Sync is not a toggle")
    speed_synced = ports.get("speedSynced", {})
    expect(
        sorted(speed_synced.get(LV2 + "portProperty", [])) == [LV2 + "enumeration", LV2 + "integer"],
        "Speed Synced is not an integer enumeration",
    )
    points = {int(float(graph[p][RDF + "value"][0])): graph[p][RDFS + "label"][0] for p in speed_synced.get(LV2 + "scalePoint", [])}
    # A label that ends in a digit ends in a space instead: Ardour takes "1/8" and "1/8 T" for the
    # same scale point and would offer only one of them.
    labels = {value: name + " " if name[-1].isdigit() else name for value, name in enumerate(DIVISIONS)}
    expect(points == labels, f"Speed Synced's scale points are {points}")

    enabled = ports.get("enabled", {})
    expect(index("enabled") == 10, "the bypass port is not port 10")
    expect(enabled.get(LV2 + "designation") == [LV2 + "enabled"], "the bypass port is not designated lv2:enabled")
    expect(enabled.get(LV2 + "portProperty") == [LV2 + "toggled"], "the bypass port is not a toggle")
    expect(enabled.get(LV2 + "default") == ["1"], "the plug-in does not start enabled")
    audio = {"in_l": (11, "InputPort"), "in_r": (12, "InputPort"), "out_l": (13, "OutputPort"), "out_r": (14, "OutputPort")}
    for symbol, (number, direction) in audio.items():
        types = set(ports.get(symbol, {}).get(RDF + "type", []))
        expect(index(symbol) == number and {LV2 + direction, LV2 + "AudioPort"} <= types, f"audio port {symbol}")
    control = ports.get("control", {})
    expect(index("control") == 15 and ATOM + "AtomPort" in control.get(RDF + "type", []), "no atom port 15")
    expect(control.get(ATOM + "supports") == [TIME + "Position"], "the atom port does not take time:Position")
    expect(control.get(LV2 + "portProperty") == [LV2 + "connectionOptional"], "the atom port is not optional")

    ui_uri = args.uri + ":ui"
    ui = graph[ui_uri]
    expect(plugin[UI + "ui"] == [ui_uri], f"the plug-in names the UIs {plugin[UI + 'ui']}")
    expect(UI + "X11UI" in ui[RDF + "type"], "the UI is not an X11 UI")
    expect(ui[UI + "binary"] and ui[UI + "binary"][0].endswith("/QuillmothAnalogFlanger_ui.so"), "the UI's binary")
    notified = sorted(int(graph[n][UI + "portIndex"][0]) for n in ui[UI + "portNotification"]
                      if graph[n][UI + "protocol"] == [UI + "floatProtocol"] and graph[n][UI + "plugin"] == [args.uri])
    expect(notified == list(range(10)), f"the UI hears of the ports {notified}")
    expect(not ui[LV2 + "requiredFeature"], f"the UI requires {ui[LV2 + 'requiredFeature']}")

    presets = [s for s, p in graph.items() if PSET + "Preset" in p[RDF + "type"]]
    expect(presets, "no presets")
    for preset in presets:
        expect(graph[preset][RDFS + "label"], f"{preset} has no label")
        symbols = sorted(graph[p][LV2 + "symbol"][0] for p in graph[preset][LV2 + "port"])
        expect(symbols == sorted(UNITS_BY_CONTROL), f"{preset} sets {symbols}")
        for p in graph[preset][LV2 + "port"]:
            expect(len(graph[p][PSET + "value"]) == 1, f"{preset}: {graph[p][LV2 + 'symbol']} has no single value")

    for problem in problems:
        print(f"lv2-data: {problem}")
    print(f"lv2-data: {len(graph)} subjects read, {len(problems)} problems")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
