"""Prints the benchmark's tables from hyperfine's JSON and from GNU time's peak memory figures.

    /usr/bin/python3 bench/report.py times RESULTS.json IMAGE.bmp TARGET
    /usr/bin/python3 bench/report.py sizes RESULTS.json LARGE SMALL TARGET
    /usr/bin/python3 bench/report.py memory IMAGE.bmp NAME=KIB,KIB,... [NAME=...]
    /usr/bin/python3 bench/report.py fixed RESULTS.json BASELINE
    /usr/bin/python3 bench/report.py peers RESULTS.json OURS PEER TARGET
    /usr/bin/python3 bench/report.py peer-memory OURS PEER TARGET NAME=KIB,KIB,... [NAME=...]

Machines are noisy, so a time is only ever set against another measured in the same
hyperfine run: the program against cp, or a run on a large picture against one on a small
picture. The commands that are set against each other take turns in rounds within that run
("NAME (round K)"), so that a change in the machine's load between two of hyperfine's blocks
falls on all of them; each command's rounds are joined here, and the ratio of each round is
printed beside the joined one. Memory is set against a fixed peak, whatever the size of the
image file.
"""

import json
import os
import re
import statistics
import sys

BASELINE = "cp"
PROGRAM = "calendar-dials"
MEMORY_TARGET = 16 * 1024 * 1024
MIB = 1024.0 * 1024.0


ROUND = re.compile(r" \(round (\d+)\)$")


def verdict(met):
    return "met" if met else "NOT met"


def load_results(results_path):
    """Each command's runs with its rounds joined, in the order of its first round, and the mean
    of each of its rounds."""
    with open(results_path) as results_file:
        results = json.load(results_file)["results"]
    times = {}
    rounds = {}
    for result in results:
        match = ROUND.search(result["command"])
        name = result["command"][: match.start()] if match else result["command"]
        times.setdefault(name, []).extend(result["times"])
        rounds.setdefault(name, []).append(statistics.mean(result["times"]))
    return [
        {
            "command": name,
            "mean": statistics.mean(runs),
            "stddev": statistics.stdev(runs) if len(runs) > 1 else 0.0,
            "times": runs,
            "rounds": rounds[name],
        }
        for name, runs in times.items()
    ]


def round_ratios(result, baseline):
    """The ratio of each round's mean to the baseline's in the same round."""
    if len(result["rounds"]) != len(baseline["rounds"]) or len(result["rounds"]) < 2:
        return ""
    return "rounds " + " ".join(
        "%.2f" % (mine / theirs) for mine, theirs in zip(result["rounds"], baseline["rounds"])
    )


def print_times(results_path, image_path, target):
    results = load_results(results_path)
    by_name = {result["command"]: result for result in results}
    baseline = by_name[BASELINE]["mean"]
    width = max(len(result["command"]) for result in results)
    print("  %-*s %12s %10s %6s %9s" % (width, "command", "mean [ms]", "σ [ms]", "runs", "x cp"))
    for result in results:
        line = (
            "  %-*s %12.2f %10.2f %6d %9.2f   %s"
            % (
                width,
                result["command"],
                result["mean"] * 1000.0,
                result["stddev"] * 1000.0,
                len(result["times"]),
                result["mean"] / baseline,
                round_ratios(result, by_name[BASELINE]),
            )
        )
        print(line.rstrip())
    # One line for each of the program's runs: one per settings store.
    for name, result in by_name.items():
        if name == PROGRAM or name.startswith(PROGRAM + " "):
            ratio = result["mean"] / baseline
            print(
                "  target: %s within %.2f x cp time: %.2f x, %s"
                % (name, target, ratio, verdict(ratio <= target))
            )
    print("  file size: %.1f MiB, JSON: %s" % (os.path.getsize(image_path) / MIB, results_path))


def print_sizes(results_path, large, small, target):
    results = load_results(results_path)
    by_name = {result["command"]: result for result in results}
    baseline = by_name[small]["mean"]
    width = max(len(result["command"]) for result in results)
    print("  %-*s %12s %10s %6s %11s" % (width, "command", "mean [ms]", "σ [ms]", "runs", "x small"))
    for result in results:
        line = (
            "  %-*s %12.2f %10.2f %6d %11.2f   %s"
            % (
                width,
                result["command"],
                result["mean"] * 1000.0,
                result["stddev"] * 1000.0,
                len(result["times"]),
                result["mean"] / baseline,
                round_ratios(result, by_name[small]),
            )
        )
        print(line.rstrip())
    ratio = by_name[large]["mean"] / baseline
    print(
        "  target: %s within %.2f x %s: %.2f x, %s"
        % (large, target, small, ratio, verdict(ratio <= target))
    )


def print_fixed(results_path, baseline_name):
    results = load_results(results_path)
    by_name = {result["command"]: result for result in results}
    baseline = by_name[baseline_name]["mean"]
    print("  %-28s %12s %10s %6s %12s %8s" % ("command", "mean [ms]", "σ [ms]", "runs",
                                             "- %s [ms]" % baseline_name, "x " + baseline_name))
    for result in results:
        print(
            "  %-28s %12.2f %10.2f %6d %12.2f %8.2f"
            % (
                result["command"],
                result["mean"] * 1000.0,
                result["stddev"] * 1000.0,
                len(result["times"]),
                (result["mean"] - baseline) * 1000.0,
                result["mean"] / baseline,
            )
        )
    for result in results:
        if result["command"].startswith(PROGRAM):
            print(
                "  fixed cost: %s %.2f ms, %.2f ms more than %s"
                % (result["command"], result["mean"] * 1000.0,
                   (result["mean"] - baseline) * 1000.0, baseline_name)
            )


def print_peers(results_path, ours, peer, target):
    """The setup's copy against the peers that convert the same photo: times as a share of
    PEER's, and the target TARGET x PEER's time."""
    results = load_results(results_path)
    by_name = {result["command"]: result for result in results}
    baseline = by_name[peer]
    width = max(len(result["command"]) for result in results)
    print("  %-*s %12s %10s %6s %10s" % (width, "command", "mean [ms]", "σ [ms]", "runs",
                                        "x " + peer.split()[0]))
    for result in results:
        line = "  %-*s %12.2f %10.2f %6d %10.2f   %s" % (
            width,
            result["command"],
            result["mean"] * 1000.0,
            result["stddev"] * 1000.0,
            len(result["times"]),
            result["mean"] / baseline["mean"],
            round_ratios(result, baseline),
        )
        print(line.rstrip())
    ratio = by_name[ours]["mean"] / baseline["mean"]
    print("  target: %s within %.2f x %s time: %.2f x, %s"
          % (ours, target, peer, ratio, verdict(ratio <= target)))


def print_peer_memory(ours, peer, target, measurements):
    """Peak memory of the setup's copy and its peers, and the target TARGET x PEER's peak."""
    width = max(len(measurement.partition("=")[0]) for measurement in measurements)
    print("  %-*s %14s %12s %12s" % (width, "command", "median [MiB]", "min [MiB]", "runs [MiB]"))
    medians = {}
    for measurement in measurements:
        name, _, figures = measurement.partition("=")
        peaks = [int(kib) * 1024 for kib in figures.split(",") if kib]
        medians[name] = statistics.median(peaks)
        print("  %-*s %14.1f %12.1f   %s" % (width, name, medians[name] / MIB, min(peaks) / MIB,
                                            " ".join("%.1f" % (peak / MIB) for peak in peaks)))
    ratio = medians[ours] / medians[peer]
    print("  target: %s peak within %.2f x %s's: %.1f MiB against %.1f MiB, %.2f x, %s"
          % (ours, target, peer, medians[ours] / MIB, medians[peer] / MIB, ratio,
             verdict(ratio <= target)))


def print_memory(image_path, measurements):
    image_size = os.path.getsize(image_path)
    target = MEMORY_TARGET
    width = max(len(measurement.partition("=")[0]) for measurement in measurements)
    print(
        "  %-*s %14s %12s %13s %12s"
        % (width, "command", "median [MiB]", "min [MiB]", "x file size", "runs [MiB]")
    )
    program_peaks = {}
    for measurement in measurements:
        name, _, figures = measurement.partition("=")
        peaks = [int(kib) * 1024 for kib in figures.split(",") if kib]
        median = statistics.median(peaks)
        if name == PROGRAM or name.startswith(PROGRAM + " "):
            program_peaks[name] = median
        print(
            "  %-*s %14.1f %12.1f %13.2f   %s"
            % (
                width,
                name,
                median / MIB,
                min(peaks) / MIB,
                median / image_size,
                " ".join("%.1f" % (peak / MIB) for peak in peaks),
            )
        )
    print("  target: a peak of %.1f MiB at any picture size" % (target / MIB))
    for name, program_peak in program_peaks.items():
        print(
            "  %s median peak %.1f MiB against %.1f MiB: %s"
            % (name, program_peak / MIB, target / MIB, verdict(program_peak <= target))
        )


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "times":
        print_times(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif len(sys.argv) >= 6 and sys.argv[1] == "sizes":
        print_sizes(sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5]))
    elif len(sys.argv) >= 4 and sys.argv[1] == "fixed":
        print_fixed(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 6 and sys.argv[1] == "peers":
        print_peers(sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5]))
    elif len(sys.argv) >= 6 and sys.argv[1] == "peer-memory":
        print_peer_memory(sys.argv[2], sys.argv[3], float(sys.argv[4]), sys.argv[5:])
    elif len(sys.argv) >= 4 and sys.argv[1] == "memory":
        print_memory(sys.argv[2], sys.argv[3:])
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
