#!/usr/bin/env python3
"""Runs the built VST3 or LV2 in Ardour, headless, and checks what Ardour makes of it.

Each scenario starts Ardour's Lua session tool (ardour7-lua) with the dummy audio
backend in a private home folder (HOME and the XDG folders point into a temporary
folder, so the user's Ardour settings are neither read nor changed). Ardour finds the
plug-in through its VST3 path setting (the VST3 is scanned with Ardour's own scanner
first) or through LV2_PATH. The test signal comes from a Lua DSP script on each track
(quillmoth-test-signal.lua); exports are 32-bit float WAV files of the master bus.

Sound comparisons are bit for bit against quillmoth-render run on the dry export. They
are exact because:
  - the LFO stands still (speed 0), so the time Ardour runs the plug-in while the
    transport stands does not move the sweep; the sweep stands where the speed's glide
    from its start value (0.2 Hz, taken at every preparation) to 0 left it, which depends
    only on the block size: the renderer gets Ardour's block size (--block);
  - every compared export is the first one after the plug-in was added or the session
    was opened: Ardour prepares the VST3 again after an export, and each preparation
    glides the speed once more, which moves the stopped sweep a little;
  - the test signal starts after a silent lead-in of 0.5 s, so the plug-in's ramps after
    its preparation run on silence in Ardour and in the renderer alike;
  - automation is given to the renderer with the timing Ardour uses for the format
    (--automation-timing block-end for VST3, points for LV2).

A scenario that cannot start Ardour or find the plug-in fails; none is skipped.
"""

import argparse
import array
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import json

RATE = 48000
BLOCK = 1024
LEAD_IN_SECONDS = 0.5  # as in quillmoth-test-signal.lua
PLUGIN_NAME = "Quillmoth Analog Flanger"
MAKER = "Quillmoth Audio"
LV2_URI = "urn:quillmoth:analog-flanger"
EXPORT_PRESET = "quillmoth-float.preset"
ATTEMPTS = 5  # for a job that dies where Ardour 7.3 dies by itself (see Ardour.run)
LV2_SYSTEM_FOLDERS = ["/usr/lib/lv2", "/usr/local/lib/lv2"]

# How hosts label the parameters, in the processor's order.
NAMES = {
    "delay": "Delay", "lfo": "LFO", "sync": "Sync", "width": "Width", "speed": "Speed",
    "speedSynced": "Speed Synced", "feedback": "Feedback", "color": "Color", "mix": "Mix", "output": "Output",
}
# The one control a host may list beside the parameters: the effect's on/off switch.
SWITCH_NAMES = {"bypass", "enabled", "enable"}
# Ardour's error lines that are about Ardour's own installation, not about the session.
HARMLESS_ERRORS = re.compile(r"Ignored format .*encoder is not available")

# Settings for the sound scenarios: every parameter away from its default except sync,
# and the LFO standing still (see above).
SOUND_SETTINGS = {"delay": 1.5, "lfo": 3, "width": 60, "speed": 0, "speedSynced": 10,
                  "feedback": 70, "color": 40, "mix": 70, "output": -2}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---------------------------------------------------------------------------------------
# The plug-in's own description, from the renderer's help (the processor's parameter table).

class Parameter:
    def __init__(self, pid, minimum, maximum, default, toggle):
        self.id, self.minimum, self.maximum, self.default, self.toggle = pid, minimum, maximum, default, toggle


def read_parameters(renderer):
    text = subprocess.run([renderer, "--help"], check=True, capture_output=True, text=True).stdout
    lines = text.splitlines()
    header = next(i for i, line in enumerate(lines) if line.split()[:2] == ["ID", "RANGE"])
    columns = [lines[header].index(word) for word in ("ID", "RANGE", "DEFAULT", "UNIT")]
    divisions = dict((name, int(index)) for index, name in re.findall(r'(\d+)="([^"]+)"', text))
    parameters = []
    for line in lines[header + 1:]:
        if not line.strip():
            break
        pid, value_range, default = (line[a:b].strip() for a, b in zip(columns, columns[1:]))
        if value_range == "off/on":
            parameters.append(Parameter(pid, 0.0, 1.0, 1.0 if default == "on" else 0.0, True))
            continue
        low, high = (float(v) for v in value_range.split(".."))
        parameters.append(Parameter(pid, low, high, float(divisions.get(default, default)), False))
    check([p.id for p in parameters] == list(NAMES), "the renderer lists other parameters: %s" %
          [p.id for p in parameters])
    return parameters, divisions


# ---------------------------------------------------------------------------------------
# WAV files (32-bit float, as Ardour and the renderer write them).

def read_wav(path):
    data = open(path, "rb").read()
    check(data[:4] == b"RIFF" and data[8:12] == b"WAVE", "%s is not a WAV file" % path)
    position, fmt, samples = 12, None, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            samples = body
        position += 8 + size + (size & 1)
    check(fmt is not None and samples is not None, "%s has no format or no audio" % path)
    tag, channels, rate, _, _, bits = fmt
    check(bits == 32 and tag in (3, 0xFFFE), "%s is not 32-bit float" % path)
    values = array.array("f")
    values.frombytes(samples)
    return channels, rate, values


def the_export(folder):
    files = [f for f in os.listdir(folder) if f.endswith(".wav")]
    check(len(files) == 1, "Ardour's export into %s gave %s" % (folder, files))
    return os.path.join(folder, files[0])


def compare(expected_path, actual_path, what):
    expected_channels, expected_rate, expected = read_wav(expected_path)
    channels, rate, actual = read_wav(actual_path)
    check((channels, rate, len(actual)) == (expected_channels, expected_rate, len(expected)),
          "%s: %d channels at %d Hz, %d values; expected %d at %d Hz, %d values" %
          (what, channels, rate, len(actual), expected_channels, expected_rate, len(expected)))
    differing = [i for i in range(len(expected)) if expected[i] != actual[i]]
    check(not differing, "%s: %d of %d samples differ, the first at frame %d (%r, expected %r)" %
          (what, len(differing), len(expected), differing[0] // channels if differing else 0,
           actual[differing[0]] if differing else 0, expected[differing[0]] if differing else 0))


def largest_difference(a_path, b_path):
    _, _, a = read_wav(a_path)
    _, _, b = read_wav(b_path)
    return max(abs(x - y) for x, y in zip(a, b))


def check_signal(path, rate, seconds):
    """The dry export: the test signal's length, silent lead-in, then sound."""
    channels, file_rate, values = read_wav(path)
    check(file_rate == rate and channels == 2, "%s: %d channels at %d Hz" % (path, channels, file_rate))
    check(len(values) == 2 * round(seconds * rate), "%s holds %d frames" % (path, len(values) // 2))
    lead_in = round(LEAD_IN_SECONDS * rate)
    check(all(v == 0.0 for v in values[:2 * lead_in]), "%s: sound during the lead-in" % path)
    check(max(abs(v) for v in values[2 * lead_in:]) > 0.1, "%s: no sound after the lead-in" % path)


# ---------------------------------------------------------------------------------------

class Ardour:
    """A private Ardour setup in a temporary folder and the tools to drive it."""

    def __init__(self, options, work):
        self.options = options
        self.work = work
        self.home = os.path.join(work, "home")
        config = os.path.join(self.home, ".config")
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=config,
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local", "share"))
        self.env.pop("VST3_PATH", None)
        self.ardour_config = os.path.join(config, "ardour%d" % options.ardour_major)
        for folder in ("scripts", "export"):
            os.makedirs(os.path.join(self.ardour_config, folder), exist_ok=True)
        shutil.copy(options.generator, os.path.join(self.ardour_config, "scripts"))
        shutil.copy(options.export_preset, os.path.join(self.ardour_config, "export", EXPORT_PRESET))
        vst3_folder = os.path.dirname(os.path.abspath(options.vst3))
        # Ardour uses its VST3 cache only when its cache version is current; the version is
        # 1000 times the major version plus 2.
        with open(os.path.join(self.ardour_config, "config"), "w") as rc:
            rc.write('<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n'
                     '    <Option name="plugin-path-vst3" value="%s"/>\n'
                     '    <Option name="plugin-cache-version" value="%d"/>\n'
                     '  </Config>\n</Ardour>\n' % (vst3_folder, 1000 * options.ardour_major + 2))
        # The built bundle and the LV2 specifications (they name the plug-in classes), but not
        # the machine's other LV2 plug-ins.
        specifications = os.path.join(self.home, "lv2-specifications")
        os.makedirs(specifications)
        for folder in LV2_SYSTEM_FOLDERS:
            for bundle in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
                manifest = os.path.join(folder, bundle, "manifest.ttl")
                link = os.path.join(specifications, bundle)
                if os.path.isfile(manifest) and "Specification" in open(manifest, errors="replace").read() \
                        and not os.path.exists(link):
                    os.symlink(os.path.join(folder, bundle), link)
        self.env["LV2_PATH"] = os.pathsep.join([os.path.dirname(os.path.abspath(options.lv2)), specifications])
        self.jobs = 0

    def scan_vst3(self):
        """Ardour's own scanner must load the VST3 without an error; it writes the cache
        that Ardour then reads (newer than the module, or Ardour would not trust it)."""
        env = dict(self.env, LD_LIBRARY_PATH=os.path.dirname(self.options.vst3_scanner))
        try:
            result = subprocess.run([self.options.vst3_scanner, "-f", "-v", self.options.vst3], env=env,
                                    capture_output=True, text=True, timeout=120)
        except FileNotFoundError:
            raise Failure("cannot start Ardour's VST3 scanner %s" % self.options.vst3_scanner)
        output = result.stdout + result.stderr
        check(result.returncode == 0, "ardour-vst3-scanner exited with %d:\n%s" % (result.returncode, output))
        check("error" not in output.lower(), "ardour-vst3-scanner reported an error:\n%s" % output)
        check("Found Plugin: " + PLUGIN_NAME in output, "ardour-vst3-scanner did not find the plug-in:\n%s" % output)

    def run(self, plugin_format, steps, rate=RATE, timeout=300):
        """Runs one ardour7-lua process on a job made of steps; returns its output."""
        self.jobs += 1
        session = os.path.join(self.work, "session")
        job = os.path.join(self.work, "job%d.lua" % self.jobs)
        plugin = ('{ type = "VST3", name = "%s" }' % PLUGIN_NAME if plugin_format == "vst3" else
                  '{ type = "LV2", name = "%s", uri = "%s" }' % (PLUGIN_NAME, LV2_URI))
        with open(job, "w") as out:
            out.write("return {\n  session = %s, name = \"session\", rate = %d, block = %d,\n  plugin = %s,\n"
                      "  steps = {\n" % (lua(session), rate, BLOCK, plugin))
            for step in steps + [("quit",)]:
                out.write("    { %s },\n" % ", ".join(lua(v) for v in step))
            out.write("  } }\n")
        for attempt in range(1, ATTEMPTS + 1):
            # Each try starts from what the job found: no session yet (for a new one) and
            # empty export folders.
            if steps[0][0] == "create":
                shutil.rmtree(session, ignore_errors=True)
            for step in steps:
                if step[0] == "export":
                    shutil.rmtree(step[1], ignore_errors=True)
                    os.makedirs(step[1])
            try:
                result = subprocess.run([self.options.ardour_lua, self.options.session_script, job], env=self.env,
                                        capture_output=True, text=True, timeout=timeout, cwd=self.work)
            except FileNotFoundError:
                raise Failure("cannot start Ardour's Lua session tool %s" % self.options.ardour_lua)
            except subprocess.TimeoutExpired as expired:
                output = (expired.stdout or b"").decode(errors="replace") + (expired.stderr or b"").decode(errors="replace")
                done = re.findall(r"^quillmoth-session: done (\w+)$", output, re.M)
                raise Failure("Ardour hung for %d s after the steps %s:\n%s" % (timeout, done, output))
            output = result.stdout + result.stderr
            done = re.findall(r"^quillmoth-session: done (\w+)$", output, re.M)
            names = [step[0] for step in steps] + ["quit"]
            dying = names[len(done)] if len(done) < len(names) else "exit"
            # Ardour 7.3's Lua tool dies of heap corruption now and then, where it does so
            # also in a session without any plug-in: in an export, when its engine thread
            # tears the export graph down (free(): invalid size in ExportGraphBuilder::reset
            # from ExportHandler::finish_timespan; "munmap_chunk(): invalid pointer"), in a
            # later step that meets the damaged heap, and while it stops and exits. Under
            # load that is one job in five. Valgrind finds no invalid access in the plug-in
            # in these jobs. Such a job is tried again and fails when every try dies; a
            # death before any export fails at once.
            ardours = dying in ("quit", "exit") or "export" in names[:len(done) + 1]
            if result.returncode >= 0 or not ardours or attempt == ATTEMPTS:
                break
            print("Ardour died of signal %d in the step %s (try %d of %d), running the job again" %
                  (-result.returncode, dying, attempt, ATTEMPTS))
        check(done == [step[0] for step in steps] + ["quit"],
              "Ardour stopped after the steps %s (exit %d):\n%s" % (done, result.returncode, output))
        check(result.returncode == 0, "ardour7-lua exited with %d:\n%s" % (result.returncode, output))
        errors = [line for line in output.splitlines()
                  if line.startswith("[ERROR]") and not HARMLESS_ERRORS.search(line)]
        check(not errors, "Ardour reported errors:\n%s" % "\n".join(errors))
        return output

    def folder(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        return path


def lua(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, str):
        return '"%s"' % value.replace("\\", "\\\\").replace('"', '\\"')
    if isinstance(value, dict):
        return "{ %s }" % ", ".join("[%s] = %s" % (lua(k), lua(v)) for k, v in value.items())
    if isinstance(value, (list, tuple)):
        return "{ %s }" % ", ".join(lua(v) for v in value)
    raise TypeError(value)


# ---------------------------------------------------------------------------------------

class Scenarios:
    def __init__(self, options, work):
        self.options = options
        self.format = options.format
        self.ardour = Ardour(options, work)
        self.parameters, self.divisions = read_parameters(options.renderer)
        self.by_id = dict((p.id, p) for p in self.parameters)
        if self.format == "vst3":
            self.ardour.scan_vst3()

    # Values as the format's controls hold them: VST3 controls run from 0 to 1, LV2
    # controls hold the plain value.
    def control_value(self, pid, plain):
        if self.format == "lv2":
            return float(plain)
        p = self.by_id[pid]
        return (plain - p.minimum) / (p.maximum - p.minimum)

    def controls(self, settings):
        return dict((NAMES[pid], self.control_value(pid, value)) for pid, value in settings.items())

    def read_controls(self, path):
        plugin, controls = None, []
        for line in open(path):
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "plugin":
                plugin = fields[1:]
            elif fields[0] == "control":
                name, lower, upper, normal, value = fields[1], *map(float, fields[2:6])
                controls.append(dict(name=name, lower=lower, upper=upper, normal=normal, value=value,
                                     toggled=fields[6] == "true", integer=fields[7] == "true",
                                     enumeration=fields[8] == "true", points=[]))
            elif fields[0] == "point":
                check(controls and controls[-1]["name"] == fields[1], "%s: a scale point out of place: %r" %
                      (path, line))
                controls[-1]["points"].append((float(fields[2]), fields[3]))
        check(plugin is not None, "no plug-in description in %s" % path)
        return plugin, controls

    def parameter_controls(self, controls):
        """The ten parameters' controls by id, after checking that nothing else is listed."""
        named = dict((c["name"], c) for c in controls)
        missing = [name for name in NAMES.values() if name not in named]
        check(not missing, "Ardour shows no control for %s; it shows %s" % (missing, list(named)))
        extra = [c["name"] for c in controls if c["name"] not in NAMES.values()]
        check(len(extra) <= 1 and all(name.lower() in SWITCH_NAMES for name in extra),
              "Ardour shows controls beyond the parameters and the on/off switch: %s" % extra)
        order = [c["name"] for c in controls if c["name"] in NAMES.values()]
        check(order == list(NAMES.values()), "Ardour lists the parameters as %s" % order)
        return dict((pid, named[name]) for pid, name in NAMES.items())

    def check_values(self, controls, settings, what):
        by_id = self.parameter_controls(controls)
        for pid, plain in settings.items():
            expected = self.control_value(pid, plain)
            got = by_id[pid]["value"]
            check(abs(got - expected) <= 1e-6 * max(1.0, abs(expected)),
                  "%s: %s is %r in Ardour, expected %r (%s = %r)" % (what, NAMES[pid], got, expected, pid, plain))

    def render(self, dry, out, settings, automation=None, rate=RATE):
        arguments = [self.options.renderer, dry, out, "--force", "--bits", "32f", "--block", str(BLOCK)]
        for pid, value in settings.items():
            arguments += ["--set", "%s=%s" % (pid, repr(value))]
        for pid, points in (automation or {}).items():
            arguments += ["--automate", "%s=%s" % (pid, ",".join("%r:%r" % point for point in points))]
        if automation:
            arguments += ["--automation-timing", "block-end" if self.format == "vst3" else "points"]
        result = subprocess.run(arguments, capture_output=True, text=True)
        check(result.returncode == 0, "quillmoth-render failed: %s\n%s" % (" ".join(arguments), result.stderr))

    # --- scenarios -----------------------------------------------------------------------

    def identity(self):
        """Name, maker, category and the ten parameters with their ranges and defaults,
        as Ardour's own controls show them on a new instance."""
        folder = self.ardour.folder("identity")
        self.ardour.run(self.format, [("create", 1), ("add_plugin", {}), ("controls", folder + "/controls.txt")])
        plugin, controls = self.read_controls(folder + "/controls.txt")
        check(plugin[0] == PLUGIN_NAME, "Ardour names the plug-in %r" % plugin[0])
        check(plugin[1] == MAKER, "Ardour names the maker %r" % plugin[1])
        category = "Fx|Modulation" if self.format == "vst3" else "Flanger Plugin"
        check(plugin[2] == category, "Ardour files the plug-in under %r, expected %r" % (plugin[2], category))
        by_id = self.parameter_controls(controls)
        for p in self.parameters:
            c = by_id[p.id]
            low, high = (0.0, 1.0) if self.format == "vst3" else (p.minimum, p.maximum)
            default = self.control_value(p.id, p.default)
            check(abs(c["lower"] - low) <= 1e-6 and abs(c["upper"] - high) <= 1e-6,
                  "%s runs from %r to %r in Ardour, expected %r to %r" % (c["name"], c["lower"], c["upper"], low, high))
            check(abs(c["normal"] - default) <= 1e-6 * max(1.0, abs(default)),
                  "%s defaults to %r in Ardour, expected %r" % (c["name"], c["normal"], default))
            check(abs(c["value"] - default) <= 1e-6 * max(1.0, abs(default)),
                  "%s starts at %r in Ardour, expected its default %r" % (c["name"], c["value"], default))
            check(c["toggled"] == p.toggle, "%s is %sa switch in Ardour" % (c["name"], "not " if p.toggle else ""))
            if self.format == "lv2" and p.id == "speedSynced":
                # Every division by its value, with the name it has everywhere else (a label may
                # end in a space that keeps it apart from the next in Ardour's keys).
                shown = sorted((value, label.rstrip(" ")) for value, label in c["points"])
                expected = sorted((float(index), name) for name, index in self.divisions.items())
                check(shown == expected and (c["integer"] or c["enumeration"]),
                      "Speed Synced offers %d named steps in Ardour, expected %d:\n%s\nexpected\n%s" %
                      (len(shown), len(expected), shown, expected))
            elif self.format == "lv2":
                check(not c["points"], "%s shows named steps in Ardour: %s" % (c["name"], c["points"]))

    def passthrough(self):
        """At mix 0 the export equals the dry export bit for bit; at 50 % it does not
        (so the plug-in really is in the path)."""
        folder = self.ardour.folder("passthrough")
        seconds = 2.0
        samples = round(seconds * RATE)
        self.ardour.run(self.format, [("create", 1), ("export", folder + "/dry", samples),
                                      ("add_plugin", self.controls({"mix": 0})), ("export", folder + "/mix0", samples),
                                      ("set", self.controls({"mix": 50})), ("export", folder + "/mix50", samples)])
        dry = the_export(folder + "/dry")
        check_signal(dry, RATE, seconds)
        compare(dry, the_export(folder + "/mix0"), "export at mix 0 against the dry export")
        check(largest_difference(dry, the_export(folder + "/mix50")) > 0.01, "at mix 50 % the export is still dry")

    def same_sound(self, rate=RATE):
        """Non-default settings: the export equals quillmoth-render's output for the dry
        export, bit for bit."""
        folder = self.ardour.folder("sound%d" % rate)
        seconds = 2.0
        samples = round(seconds * rate)
        self.ardour.run(self.format, [("create", 1), ("export", folder + "/dry", samples),
                                      ("add_plugin", self.controls(SOUND_SETTINGS)),
                                      ("export", folder + "/wet", samples)], rate)
        dry = the_export(folder + "/dry")
        check_signal(dry, rate, seconds)
        rendered = folder + "/rendered.wav"
        self.render(dry, rendered, SOUND_SETTINGS, rate=rate)
        wet = the_export(folder + "/wet")
        check(largest_difference(dry, wet) > 0.01, "the export with the plug-in is the dry signal")
        compare(rendered, wet, "Ardour's export at %d Hz against quillmoth-render" % rate)

    def rate44100(self):
        self.same_sound(44100)

    def rate96000(self):
        self.same_sound(96000)

    def automation(self):
        """A Mix lane from 0 to 100 % over 2 s and a Feedback step, played back during
        the export: the same samples as quillmoth-render with the same --automate."""
        folder = self.ardour.folder("automation")
        seconds = 3.0
        samples = round(seconds * RATE)
        step = 1.5 + 1.0 / RATE  # one sample after 1.5 s
        automation = {"mix": [(0.5, 0), (2.5, 100)], "feedback": [(0.0, 20), (1.5, 20), (step, 80)]}
        lanes = dict((NAMES[pid], [(round(t * RATE), self.control_value(pid, v)) for t, v in points])
                     for pid, points in automation.items())
        self.ardour.run(self.format, [("create", 1), ("export", folder + "/dry", samples),
                                      ("add_plugin", self.controls(SOUND_SETTINGS)), ("automate", lanes),
                                      ("export", folder + "/automated", samples)])
        dry = the_export(folder + "/dry")
        check_signal(dry, RATE, seconds)
        automated = the_export(folder + "/automated")
        still = folder + "/still.wav"
        self.render(dry, still, SOUND_SETTINGS)
        check(largest_difference(still, automated) > 0.01, "the automation changed nothing")
        rendered = folder + "/rendered.wav"
        self.render(dry, rendered, SOUND_SETTINGS, automation)
        compare(rendered, automated, "Ardour's automated export against quillmoth-render --automate")

    def reopen(self):
        """Saved and opened again: the controls and an export equal those before."""
        folder = self.ardour.folder("reopen")
        samples = 2 * RATE
        self.ardour.run(self.format, [("create", 1), ("add_plugin", self.controls(SOUND_SETTINGS)), ("save",),
                                      ("controls", folder + "/before.txt"), ("export", folder + "/before", samples)])
        self.ardour.run(self.format, [("load",), ("controls", folder + "/after.txt"),
                                      ("export", folder + "/after", samples)])
        _, before = self.read_controls(folder + "/before.txt")
        _, after = self.read_controls(folder + "/after.txt")
        self.check_values(before, SOUND_SETTINGS, "before saving")
        check([(c["name"], c["value"]) for c in before] == [(c["name"], c["value"]) for c in after],
              "the controls changed on reopening:\n%s\n%s" % (before, after))
        compare(the_export(folder + "/before"), the_export(folder + "/after"), "the export after reopening")

    def instances(self):
        """16 instances on 16 tracks, a 2 s export: no error, and every instance sounds
        as the renderer does (the master bus is the sum of 16 equal tracks)."""
        folder = self.ardour.folder("instances")
        tracks, seconds = 16, 2.0
        samples = round(seconds * RATE)
        self.ardour.run(self.format, [("create", tracks), ("add_plugin", self.controls(SOUND_SETTINGS)),
                                      ("export", folder + "/all", samples)])
        self.ardour.run(self.format, [("create", 1), ("export", folder + "/dry", samples)])
        dry = the_export(folder + "/dry")
        rendered = folder + "/rendered.wav"
        self.render(dry, rendered, SOUND_SETTINGS)
        _, _, one = read_wav(rendered)
        _, _, mixed = read_wav(the_export(folder + "/all"))
        check(len(mixed) == len(one), "the export holds %d frames, expected %d" % (len(mixed) // 2, len(one) // 2))
        check(all(math.isfinite(v) for v in mixed), "the export holds a NaN or infinity")
        worst = max(abs(m - tracks * x) for m, x in zip(mixed, one))
        check(max(abs(v) for v in one) > 0.1, "the rendered track is silent")
        check(worst <= 1e-5 * tracks, "the 16 tracks do not add up to 16 times the renderer's track (off by %g)" % worst)

    def preset(self):
        """A factory preset loaded through Ardour sets its values."""
        folder = self.ardour.folder("preset")
        name = "Jet Sweep"
        presets = json.load(open(self.options.presets))["presets"]
        settings = next(p["settings"] for p in presets if p["name"] == name)
        plain = {}
        for pid, value in settings.items():
            if pid == "sync":
                plain[pid] = 1.0 if value == "on" else 0.0
            elif pid == "speedSynced":
                plain[pid] = float(self.divisions[value])
            else:
                plain[pid] = float(value)
        check(any(plain[p.id] != p.default for p in self.parameters), "the preset holds only defaults")
        if self.format == "vst3":
            # Where Ardour looks for a VST3's presets: ~/.vst3/presets/<vendor>/<plug-in>/.
            target = os.path.join(self.ardour.home, ".vst3", "presets", MAKER, PLUGIN_NAME)
            os.makedirs(target, exist_ok=True)
            for f in os.listdir(self.options.vst3_presets):
                if f.endswith(".vstpreset"):
                    shutil.copy(os.path.join(self.options.vst3_presets, f), target)
        # Ardour 7.3 deadlocks loading a .vstpreset of a JUCE VST3: VST3Plugin::load_preset ->
        # VST3PI::load_state -> the plug-in's setComponentState -> VST3PI::restartComponent,
        # which waits for a lock its own thread holds. A hang is reported after 30 s.
        self.ardour.run(self.format, [("create", 1), ("add_plugin", {}), ("preset", name),
                                      ("controls", folder + "/controls.txt")], timeout=30)
        _, controls = self.read_controls(folder + "/controls.txt")
        self.check_values(controls, plain, "after loading the preset " + name)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--format", choices=["vst3", "lv2"], required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--ardour-lua", required=True)
    parser.add_argument("--ardour-major", type=int, default=7)
    parser.add_argument("--vst3-scanner", required=True)
    parser.add_argument("--vst3", required=True, help="the built .vst3 bundle")
    parser.add_argument("--lv2", required=True, help="the built .lv2 bundle")
    parser.add_argument("--renderer", required=True)
    parser.add_argument("--presets", required=True, help="factory-presets.json")
    parser.add_argument("--vst3-presets", required=True, help="folder of the built .vstpreset files")
    parser.add_argument("--session-script", required=True)
    parser.add_argument("--generator", required=True)
    parser.add_argument("--export-preset", required=True)
    parser.add_argument("--work", required=True, help="a folder for this run's files")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    options = parser.parse_args()

    os.makedirs(options.work, exist_ok=True)
    work = tempfile.mkdtemp(prefix="%s-%s-" % (options.format, options.scenario), dir=options.work)
    try:
        scenarios = Scenarios(options, work)
        run = getattr(scenarios, options.scenario, None)
        check(run is not None and not options.scenario.startswith("_"), "unknown scenario " + options.scenario)
        run()
    except Failure as failure:
        print("FAILED %s %s: %s" % (options.format, options.scenario, failure))
        print("files kept in " + work)
        return 1
    print("passed %s %s" % (options.format, options.scenario))
    if not options.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
