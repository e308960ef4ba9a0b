#!/usr/bin/env python3
"""Completes the LV2 data that JUCE's generator writes into the plug-in's bundle.

Runs right after the generator, on its fresh output, and
  - files the plug-in under the flanger class and describes it (licence, comment);
  - gives every control a comment and, where it has one, its unit;
  - makes "Sync" a toggle and "Speed Synced" an integer whose scale points name every
    tempo division;
  - corrects what the generator writes wrong: the UI's extension data and optional
    feature lists, and the plug-in that carries doap properties without being a
    doap:Project;
  - removes the preset that the generator makes from the plug-in's single program
    (it has no label and a property no vocabulary defines);
  - adds the data of other generators (--extra DIR, any number): every .ttl file in
    DIR is copied into the bundle, except DIR/manifest.ttl, whose statements are
    added to the bundle's manifest (its @prefix lines merged with the bundle's).

Every change checks that the generator's text looks as expected, so a different
generator version fails the build instead of shipping half-completed data.
"""

import argparse
import re
import shutil
import sys
from pathlib import Path

PLUGIN_COMMENT = (
    "A stereo flanger with the character of a tape-and-bucket-brigade flanger: a swept "
    "delay with feedback behind an optional pre-delay, a free-running or tempo-synced "
    "LFO with a stereo width control, a saturating colour stage and a wet/dry mix."
)

# Parameter identifier: (unit in the LV2 units vocabulary or None, comment).
CONTROLS = {
    "delay": ("ms", "Fixed pre-delay of the wet signal, up to a slap-back echo."),
    "lfo": ("ms", "Sweep depth: the longest delay the LFO reaches."),
    "sync": (None, "Locks the LFO to the host tempo (120 bpm when the host gives none)."),
    "width": ("degree", "Phase offset of the left LFO against the right one."),
    "speed": ("hz", "LFO rate when Sync is off."),
    "speedSynced": (None, "LFO cycle length when Sync is on, as a note division."),
    "feedback": ("pc", "How much of the delayed signal returns into the line (at most 95 % inside)."),
    "color": ("pc", "Amount of the saturation on the wet signal."),
    "mix": ("pc", "Wet/dry balance; 50 % gives the deepest notches."),
    "output": ("db", "Output level."),
}

# The plug-in's tempo divisions, by the value of "speedSynced".
DIVISIONS = [
    "1/64 T", "1/64", "1/64 D", "1/32 T", "1/32", "1/32 D", "1/16 T", "1/16", "1/16 D",
    "1/8 T", "1/8", "1/8 D", "1/4 T", "1/4", "1/4 D", "1/2 T", "1/2", "1/2 D", "1 BAR",
]  # fmt: skip


class GeneratorMismatch(Exception):
    pass


def replace_once(text, pattern, replacement, what):
    result, count = re.subn(pattern, replacement, text, count=1, flags=re.MULTILINE)
    if count != 1:
        raise GeneratorMismatch(f"{what}: the generated text has no match for {pattern!r}")
    return result


def statement_of(text, subject, what):
    """The statement (from its subject to the closing ' .') about subject."""
    match = re.search(rf"^{re.escape(subject)}\n.*?\s\.\n", text, flags=re.MULTILINE | re.DOTALL)
    if match is None:
        raise GeneratorMismatch(f"{what}: no statement about {subject}")
    return match


def edit_statement(text, subject, edit):
    match = statement_of(text, subject, subject)
    return text[: match.start()] + edit(match.group(0)) + text[match.end() :]


def complete_dsp(text, uri, licence):
    for control in CONTROLS:
        statement_of(text, f"plug:{control}", "controls")

    def make_toggle(statement):
        statement = replace_once(statement, r"rdfs:range atom:Float", "rdfs:range atom:Bool", "sync")
        # A port property on a parameter is out of its domain; the range says "toggle".
        return replace_once(statement, r"^\s*lv2:portProperty lv2:enumeration , lv2:toggled ;\n", "", "sync")

    text = edit_statement(text, "plug:sync", make_toggle)
    text = edit_statement(
        text,
        "plug:speedSynced",
        lambda s: replace_once(s, r"rdfs:range atom:Float", "rdfs:range atom:Int", "speedSynced"),
    )
    statement_of(text, f"<{uri}>", "plug-in")
    if "doap:maintainer" not in text:
        raise GeneratorMismatch("plug-in: no doap:maintainer")

    lines = ["", "# Completed after generation.", ""]
    for control, (unit, comment) in CONTROLS.items():
        lines.append(f"plug:{control}")
        lines.append(f"\trdfs:comment {turtle_string(comment)}" + (" ;" if unit else " ."))
        if unit:
            lines.append(f"\tunits:unit units:{unit} .")
        lines.append("")

    points = " , ".join(
        f"[\n\t\trdfs:label {turtle_string(name)} ;\n\t\trdf:value {index}\n\t]" for index, name in enumerate(DIVISIONS)
    )
    lines += [f"plug:speedSynced\n\tlv2:scalePoint {points} .", ""]

    # The doap properties JUCE writes (maintainer, release) belong to a doap:Project.
    lines += [
        f"<{uri}>",
        "\ta lv2:FlangerPlugin , doap:Project ;",
        f"\tdoap:license <{licence}> ;",
        f"\trdfs:comment {turtle_string(PLUGIN_COMMENT)} .",
        "",
    ]
    return text.rstrip("\n") + "\n" + "\n".join(lines)


def complete_ui(text, uri):
    def fix_lists(statement):
        # ui:noUserResize is a feature, not extension data; it stays an optional feature.
        statement = replace_once(statement, r"^\s*ui:noUserResize ,\n", "", "UI extension data")
        # opts:interface is extension data (listed there already), not a feature.
        return replace_once(statement, r"^(\s*lv2:optionalFeature\n(?:.*\n)*?)\s*opts:interface ,\n", r"\1", "UI features")

    return edit_statement(text, f"<{uri}:UI>", fix_lists)


def remove_program_preset(text, uri):
    match = statement_of(text, f"<{uri}:preset1>", "program preset")
    if "pset:Preset" not in match.group(0):
        raise GeneratorMismatch("program preset: not typed pset:Preset")
    return text[: match.start()] + text[match.end() :].lstrip("\n")


def split_prefixes(text):
    prefixes, rest = [], []
    for line in text.splitlines():
        (prefixes if line.startswith("@prefix") else rest).append(line)
    return prefixes, "\n".join(rest).strip("\n")


def merge_manifest(manifest, extra):
    prefixes, body = split_prefixes(manifest)
    extra_prefixes, extra_body = split_prefixes(extra)
    declared = {p.split()[1]: p for p in prefixes}
    for prefix in extra_prefixes:
        name = prefix.split()[1]
        if name in declared and " ".join(declared[name].split()) != " ".join(prefix.split()):
            raise SystemExit(f"complete-lv2-bundle: prefix {name} declared differently by an extra manifest")
        if name not in declared:
            declared[name] = prefix
            prefixes.append(prefix)
    return "\n".join(prefixes) + "\n\n" + body + "\n\n" + extra_body + "\n"


def add_extra_data(bundle, directory):
    for source in sorted(directory.glob("*.ttl")):
        if source.name == "manifest.ttl":
            manifest = bundle / "manifest.ttl"
            manifest.write_text(merge_manifest(manifest.read_text(), source.read_text()))
        elif (bundle / source.name).exists() and source.name in ("dsp.ttl", "ui.ttl"):
            raise SystemExit(f"complete-lv2-bundle: {source} would replace the plug-in's own {source.name}")
        else:
            shutil.copyfile(source, bundle / source.name)


def turtle_string(value):
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bundle", type=Path, help="the .lv2 bundle directory")
    parser.add_argument("--uri", required=True, help="the plug-in's URI")
    parser.add_argument("--licence", required=True, help="URI of the plug-in's licence")
    parser.add_argument("--extra", type=Path, action="append", default=[], metavar="DIR")
    args = parser.parse_args()

    files = {name: args.bundle / name for name in ("dsp.ttl", "ui.ttl", "manifest.ttl")}
    try:
        texts = {name: path.read_text() for name, path in files.items()}
        texts["dsp.ttl"] = complete_dsp(texts["dsp.ttl"], args.uri, args.licence)
        texts["ui.ttl"] = complete_ui(texts["ui.ttl"], args.uri)
        texts["manifest.ttl"] = remove_program_preset(texts["manifest.ttl"], args.uri)
    except (OSError, GeneratorMismatch) as error:
        sys.exit(f"complete-lv2-bundle: {error}")
    for name, path in files.items():
        path.write_text(texts[name])

    for directory in args.extra:
        if not directory.is_dir():
            sys.exit(f"complete-lv2-bundle: --extra {directory} is not a directory")
        add_extra_data(args.bundle, directory)


if __name__ == "__main__":
    main()
