#!/usr/bin/env python3
"""Reads the log of a jalv console session (jalv-controls.sh): the control values jalv
printed when it started must be the parameters' defaults (with the plug-in enabled), and
the last ones, printed after jalv applied a factory preset, that preset's values."""

import json
import re
import sys

# The defaults of the README's parameter table, by port symbol.
DEFAULTS = {
    "delay": 0.0, "lfo": 4.0, "sync": 0.0, "width": 0.0, "speed": 0.2, "speedSynced": 18.0,
    "feedback": 50.0, "color": 100.0, "mix": 50.0, "output": 0.0, "enabled": 1.0,
}  # fmt: skip
DIVISIONS = [f"1/{n}{kind}" for n in (64, 32, 16, 8, 4, 2) for kind in (" T", "", " D")] + ["1 BAR"]
LINE = re.compile(r"^(?:> )*([A-Za-z_]+) = (-?[0-9.]+)$")
# jalv prints six decimals.
TOLERANCE = 5e-7


def blocks(log):
    """Every complete listing of the controls, in order."""
    found, current = [], {}
    for line in log.splitlines():
        match = LINE.match(line.strip())
        if not match:
            continue
        symbol, value = match.group(1), float(match.group(2))
        if symbol == "delay":
            current = {}
        current[symbol] = value
        if set(current) == set(DEFAULTS):
            found.append(current)
            current = {}
    return found


def preset_values(source, index):
    preset = json.load(open(source))["presets"][index]
    values = {"enabled": 1.0}
    for symbol, value in preset["settings"].items():
        if symbol == "sync":
            value = 1.0 if value == "on" else 0.0
        elif symbol == "speedSynced":
            value = float(DIVISIONS.index(value))
        values[symbol] = float(value)
    return preset["name"], values


def differences(shown, expected):
    return [f"{s} shows {shown.get(s)}, not {v}" for s, v in expected.items()
            if shown.get(s) is None or abs(shown[s] - v) > TOLERANCE * max(1.0, abs(v))]


def main():
    log_path, source = sys.argv[1], sys.argv[2]
    log = open(log_path).read()
    listings = blocks(log)
    problems = []
    if len(listings) < 2:
        problems.append(f"jalv printed {len(listings)} complete listings of the controls:\n{log}")
    else:
        problems += [f"new instance: {d}" for d in differences(listings[0], DEFAULTS)]
        name, expected = preset_values(source, 1)
        problems += [f"after preset {name}: {d}" for d in differences(listings[-1], expected)]
        if not problems:
            print(f"jalv-controls: the defaults shown, then preset {name}'s values")
    for problem in problems:
        print(f"jalv-controls: {problem}", file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
