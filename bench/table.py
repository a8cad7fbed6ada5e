#!/usr/bin/env python3
"""The figures of `make bench` in one table, from Google Benchmark's JSON results.

A benchmark has a row when it reports a counter named `fps` (frames a second) or
`x_realtime` (multiple of real time); its label, when it has one, says what was measured.
"""
import json
import sys

UNITS = {"fps": "frames/s", "x_realtime": "x real time"}


def rows(path):
    with open(path) as f:
        results = json.load(f)
    for b in results.get("benchmarks", []):
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        for counter, unit in UNITS.items():
            if counter in b:
                name = b["name"].removesuffix("/real_time").removesuffix("/iterations:1")
                yield name, b[counter], unit, b.get("label", "")


def main(paths):
    table = [row for path in paths for row in rows(path)]
    if not table:
        print("no results with fps or x_realtime in " + " ".join(paths))
        return 1
    width = max(len(name) for name, *_ in table)
    print(f"\n{'benchmark':<{width}}  {'figure':>10}  unit         measured at")
    for name, value, unit, label in table:
        figure = f"{value:,.0f}" if unit == "frames/s" else f"{value:,.1f}"
        print(f"{name:<{width}}  {figure:>10}  {unit:<11}  {label}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
