"""Asks the program's geometry tool, calendar-dials-geometry, where the dials and hands go.

The tool is built in the build tree beside the program (tools/dial_geometry_tool.cpp) and
works everything out with the program's own code, so no script restates the geometry or the
reading of the placement file:

    geometry = dial_geometry.Ask(tool, "--placement", path, "--date", "2024-02-29")
    geometry["origin"], geometry["day.centre"], geometry["day.end"], geometry["day_picture"]
    geometry["pitch"], geometry["centre_offset"], geometry["hand_length"]   # in every answer
    geometry = dial_geometry.Parse(text)   # the tool's output, kept in a file

TOOL is the tool's path or a command list that runs it (under Wine, say). Points come back as
(x, y) tuples, None where the tool says "none", whole numbers as ints, the rest as text.
"""

import subprocess

DIALS = ("month", "day", "weekday")


def _Value(text):
    if text == "none":
        return None
    parts = text.split(",")
    try:
        numbers = [int(part) for part in parts]
    except ValueError:
        return text
    return tuple(numbers) if len(numbers) == 2 else numbers[0] if len(numbers) == 1 else text


def Ask(tool, *arguments):
    """The tool's answer for these arguments, as a dict by key."""
    command = ([tool] if isinstance(tool, str) else list(tool)) + [str(argument) for argument in arguments]
    result = subprocess.run(command, capture_output=True, timeout=120)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return Parse(result.stdout.decode())


def Parse(text):
    """The tool's output as a dict by key."""
    answer = {}
    for line in text.splitlines():
        key, _, value = line.strip().partition("=")
        if key:
            answer[key] = _Value(value)
    return answer


def Offset(answer, dial, end_key=None):
    """A hand's end point less its dial's centre."""
    end = answer[end_key or dial + ".end"]
    centre = answer[dial + ".centre"]
    return (end[0] - centre[0], end[1] - centre[1])
