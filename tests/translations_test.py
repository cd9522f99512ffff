#!/usr/bin/env python3
"""Checks the catalogues of the messages of calendar-dials-setup and calendar-dials-settings
against the texts that their sources mark for translation.

Each language of po/LINGUAS has its po/LANG.po; each must compile with `msgfmt --check`, and
hold a translation, neither missing, empty nor fuzzy, of every text that xgettext extracts from
setup/ and settings/ now, and none that the sources no longer say. The texts that a catalogue
lacks are listed by language. A translation keeps its text's leading and trailing line ends, and does
not glue a word to the path or number that the setup puts where the English text has a space.

    translations_test.py SOURCE_DIR            the check
    translations_test.py SOURCE_DIR update     merges the sources' texts into every po/LANG.po
                                               (msgmerge), for a translator to fill in
"""

import os
import re
import subprocess
import sys
import tempfile

# The marks of setup/setup_messages.h: _(text), N_(text) and C_(context, text). None of the
# texts is a printf format, though " % of their size" looks like one to xgettext.
KEYWORDS = ["--keyword=_", "--keyword=N_", "--keyword=C_:1c,2", "--flag=_:1:no-c-format",
            "--flag=N_:1:no-c-format", "--flag=C_:2:no-c-format"]


def Languages(source):
    with open(os.path.join(source, "po", "LINGUAS"), encoding="utf-8") as linguas:
        return [word for line in linguas for word in line.split("#", 1)[0].split()]


# The folders whose texts the catalogues hold: the setup, and the settings window, which speaks
# through the setup's messages.
SOURCE_FOLDERS = ("setup", "settings")


def Extract(source, template):
    sources = sorted(os.path.join(folder, name) for folder in SOURCE_FOLDERS
                     for name in os.listdir(os.path.join(source, folder))
                     if name.endswith((".cpp", ".h")))
    subprocess.run(["xgettext", "--language=C++", "--from-code=UTF-8", *KEYWORDS, "--sort-output",
                    "--package-name=calendar-dials", "-o", template, *sources],
                   cwd=source, check=True)


def Entries(path):
    """(context, text) -> (translation, fuzzy) for every entry of a catalogue but its header."""
    entries = {}
    current = {}
    field = None

    def Finish():
        if "msgid" in current and current["msgid"]:
            entries[(current.get("msgctxt"), current["msgid"])] = (current.get("msgstr", ""), current.get("fuzzy", False))

    with open(path, encoding="utf-8") as catalogue:
        for line in catalogue.read().split("\n") + [""]:
            if not line.strip():
                Finish()
                current, field = {}, None
            elif line.startswith("#~"):
                # An obsolete entry is one that the sources no longer say.
                current.setdefault("msgid", line)
            elif line.startswith("#,"):
                current["fuzzy"] = "fuzzy" in line
            elif line.startswith("#"):
                continue
            elif match := re.match(r"^(msgctxt|msgid|msgstr) (\".*\")$", line):
                field = match.group(1)
                current[field] = Unquote(match.group(2))
            elif line.startswith('"') and field:
                current[field] += Unquote(line)
    return entries


ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}


def Unquote(text):
    """A quoted string of a catalogue, with its C escapes."""
    return re.sub(r"\\(.)", lambda match: ESCAPES.get(match.group(1), match.group(0)), text[1:-1])


# Japanese joins its words without spaces, and a translation there may begin or end with its own
# punctuation where the English text has a space.
JOINED_WITHOUT_SPACES = {"ja"}


def EndProblem(language, english, translation):
    """Why a translation's ends do not join with what the setup puts beside it, or None."""
    for end in (0, -1):
        if (english[end] == "\n") != (translation[end] == "\n"):
            return "a line end"
        # A space of the English text dropped before or after a word glues it to a path or a
        # number.
        if language not in JOINED_WITHOUT_SPACES and english[end] == " " and translation[end].isalnum():
            return "a space"
    return None


def Check(source):
    problems = []
    languages = Languages(source)
    if not languages:
        return ["po/LINGUAS lists no language"]
    with tempfile.TemporaryDirectory(prefix="translations-") as folder:
        template = os.path.join(folder, "calendar-dials.pot")
        Extract(source, template)
        wanted = Entries(template)
        if len(wanted) < 50:
            folders = " and ".join(SOURCE_FOLDERS)
            problems.append(f"xgettext found only {len(wanted)} texts in {folders}: are they still marked?")
        for language in languages:
            catalogue = os.path.join(source, "po", f"{language}.po")
            compiled = subprocess.run(["msgfmt", "--check", "-o", os.devnull, catalogue],
                                      capture_output=True, text=True)
            if compiled.returncode != 0:
                problems.append(f"{language}.po does not compile: {compiled.stderr.strip()}")
                continue
            have = Entries(catalogue)
            for key in sorted(wanted, key=lambda key: key[1]):
                shown = repr(key[1]) if key[0] is None else f"{key[1]!r} (context {key[0]})"
                translation, fuzzy = have.get(key, ("", False))
                if key not in have:
                    problems.append(f"{language}.po lacks {shown}")
                elif not translation or fuzzy:
                    problems.append(f"{language}.po leaves {shown} untranslated")
                elif why := EndProblem(language, key[1], translation):
                    problems.append(f"{language}.po drops {why} at an end of {shown}: {translation!r}")
            for key in sorted(set(have) - set(wanted), key=lambda key: key[1]):
                problems.append(f"{language}.po holds {key[1]!r}, which the sources no longer say")
    return problems


def Update(source):
    with tempfile.TemporaryDirectory(prefix="translations-") as folder:
        template = os.path.join(folder, "calendar-dials.pot")
        Extract(source, template)
        for language in Languages(source):
            catalogue = os.path.join(source, "po", f"{language}.po")
            subprocess.run(["msgmerge", "--quiet", "--update", "--backup=none", "--no-location",
                            "--sort-output", catalogue, template], check=True)
    return 0


def Main(arguments):
    if len(arguments) == 2 and arguments[1] == "update":
        return Update(arguments[0])
    if len(arguments) != 1:
        return "usage: translations_test.py SOURCE_DIR [update]"
    for tool in ("xgettext", "msgfmt"):
        if subprocess.run(["sh", "-c", f"command -v {tool}"], capture_output=True).returncode != 0:
            return f"{tool} is missing: apt-get install gettext"
    problems = Check(arguments[0])
    for problem in problems:
        print(problem)
    print(f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))
