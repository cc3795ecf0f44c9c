#!/usr/bin/env python3
"""Measures every hand-held weapon with the bot and writes the table of docs/weapons.md.

For each gun index the bot plays each level played on foot headless with that gun in hand
(`lastconvoy --headless --bot --gun K --levels 1 --seed S`), once at the gun's first upgrade
levels and once at the highest, and the on-foot weapon figures of its reports are combined:
shots per second (weighted by the shots fired), seconds per reload (weighted by the reloads),
damage per second (damage per shot times shots per second) and the shots the bot fired at a
normal zombie until it fell. Runs are seeded, so the table repeats.

    tools/measure_weapons.py [--build build] [--seed 1] [--write docs/weapons.md]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "content"))
from data_assets import GUNS  # noqa: E402
from onfoot_levels import ONFOOT_SLOTS  # noqa: E402

BEGIN, END = "<!-- measured weapons: begin -->", "<!-- measured weapons: end -->"
MAX_LEVEL = 5  # every gun's power, speed and reload go up to level 5


def play(binary, gun, level, upgraded, seed):
    """One on-foot level with `gun` in hand: the weapon figures, or None without a weapon."""
    name = GUNS[gun][0]
    with tempfile.TemporaryDirectory() as data:
        def prefs(key, value):
            subprocess.run([binary, "--data-dir", data, "prefs", "set", key, str(value),
                            "--type", "int"], check=True, capture_output=True)
        prefs("currentLevel", level)
        if upgraded:
            for key in ("powers_currentLevel", "speeds_currentLevel", "reloads_TimecurrentLevel"):
                prefs(name + key, MAX_LEVEL)
        report = os.path.join(data, "r.json")
        run = subprocess.run([binary, "--headless", "--bot", "--gun", str(gun), "--levels", "1",
                              "--seed", str(seed), "--data-dir", data, "--report", report],
                             capture_output=True, text=True, timeout=600)
        if run.returncode != 0:
            sys.exit(f"gun {gun}, level {level + 1}: lastconvoy exited {run.returncode}\n"
                     f"{run.stderr[-2000:]}")
        if "has no hand-held weapon" in run.stderr + run.stdout:
            return None
        with open(report, encoding="utf-8") as f:
            levels = json.load(f)["levels"]
    played = [l for l in levels if l.get("rig") == "onFoot"]
    if not played:
        sys.exit(f"gun {gun}: stored level {level} was not played on foot")
    figures = dict(played[0]["onFoot"]["weapon"])
    figures["outcome"] = played[0]["outcome"]
    return figures


def combine(runs):
    shots = sum(r["shots"] for r in runs)
    reloads = sum(r["reloads"] for r in runs)
    rate = sum(r["shotsPerSecond"] * r["shots"] for r in runs) / shots if shots else 0
    reload = sum(r["secondsPerReload"] * r["reloads"] for r in runs) / reloads if reloads else 0
    kills = [r["shotsToKillNormal"] for r in runs if r["shotsToKillNormal"] > 0]
    return {"class": runs[0]["class"], "damagePerShot": runs[0]["damagePerShot"],
            "shotsPerSecond": rate, "secondsPerReload": reload, "reloads": reloads,
            "dps": runs[0]["damagePerShot"] * rate,
            "shotsToKill": sum(kills) / len(kills) if kills else 0,
            "won": sum(r["outcome"] == "won" for r in runs), "levels": len(runs),
            "upgrades": runs[0]["upgradeLevels"]}


def measure(binary, seed):
    rows = []
    for gun in range(len(GUNS)):
        first = [play(binary, gun, level, False, seed) for level in ONFOOT_SLOTS]
        if any(f is None for f in first):
            print(f"gun {gun} ({GUNS[gun][0]}): no hand-held weapon, left out", file=sys.stderr)
            continue
        best = [play(binary, gun, level, True, seed) for level in ONFOOT_SLOTS]
        rows.append((gun, GUNS[gun][0], combine(first), combine(best)))
        print(f"gun {gun} ({GUNS[gun][0]}) measured", file=sys.stderr)
    return rows


def table(rows, seed):
    out = [BEGIN, "",
           f"Measured with `tools/measure_weapons.py --seed {seed}` (the bot, headless, each of "
           f"the {len(ONFOOT_SLOTS)} levels played on foot, once at the first and once at the "
           "highest upgrade levels).", "",
           "| Gun | Weapon | Shots per second | Seconds per reload | Damage per shot | "
           "Damage per second, first level | Damage per second, highest level | "
           "Shots to kill a normal zombie | Levels won |",
           "|---|---|---|---|---|---|---|---|---|"]
    for gun, name, first, best in rows:
        kill = f"{first['shotsToKill']:.1f}" if first["shotsToKill"] else "none met"
        reload = (f"{first['secondsPerReload']:.2f} ({best['secondsPerReload']:.2f})"
                  if first["reloads"] else "no reload needed")
        out.append(f"| {gun} {name} | `{first['class']}` | {first['shotsPerSecond']:.2f} "
                   f"({best['shotsPerSecond']:.2f}) | {reload} | {first['damagePerShot']:.0f} "
                   f"({best['damagePerShot']:.0f}) | {first['dps']:.0f} | {best['dps']:.0f} | "
                   f"{kill} | {first['won'] + best['won']} of {first['levels'] + best['levels']} |")
    def levels(u):
        return f"power {u['power']}, speed {u['speed']}, reload {u['reload']}"
    measured = sorted({(levels(f["upgrades"]), levels(b["upgrades"])) for _, _, f, b in rows})
    out += ["", "Figures in brackets are at the highest upgrade levels. Upgrade levels measured "
            "(first; highest): " + "; ".join(f"{a}; {b}" for a, b in measured) + ".", "", END]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="build", help="build folder holding src/app/lastconvoy")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--write", help="replace the measured table in this Markdown file")
    a = ap.parse_args()
    binary = os.path.join(a.build, "src", "app", "lastconvoy")
    if not os.access(binary, os.X_OK):
        sys.exit(f"{binary}: not built (pass --build)")
    text = table(measure(binary, a.seed), a.seed)
    if not a.write:
        print(text)
        return
    with open(a.write, encoding="utf-8") as f:
        doc = f.read()
    if BEGIN not in doc or END not in doc:
        sys.exit(f"{a.write}: has no {BEGIN} ... {END} section")
    head, rest = doc.split(BEGIN, 1)
    with open(a.write, "w", encoding="utf-8") as f:
        f.write(head + text + rest.split(END, 1)[1])


if __name__ == "__main__":
    main()
