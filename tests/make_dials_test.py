#!/usr/bin/python3
"""Checks the committed dial sets against tools/make_dials.py and the locale data.

    make_dials_test.py redraw GEOMETRY_TOOL   the tool, run again, writes the committed files
                                              byte for byte: no picture was left behind by a
                                              change of the drawing, the list or the geometry
    make_dials_test.py labels                 every set's weekday initials are its locale's own,
                                              worked out here from the dates of one week

Exits 77, which ctest counts as skipped, when the Debian packages that the check needs are
missing (scripts/deps.sh dials installs them).
"""

import datetime
import filecmp
import locale
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tools"))

import dial_labels  # noqa: E402

SKIPPED = 77
DIALS = os.path.join(SOURCE, "data", "dials")


class CRedrawTest(unittest.TestCase):
    geometry = None

    def test_the_tool_writes_the_committed_files(self):
        with tempfile.TemporaryDirectory(prefix="make-dials-") as out:
            result = subprocess.run(
                ["/usr/bin/python3", os.path.join(SOURCE, "tools", "make_dials.py"), "--geometry", self.geometry,
                 "--out", out],
                capture_output=True, text=True, timeout=600)
            self.assertEqual(result.returncode, 0, result.stderr)
            written = [os.path.relpath(path, out) for path in result.stdout.split("\n") if path]
            for language in dial_labels.ReadDialSets():
                for folder in language.Sets():
                    self.assertIn(os.path.join("data", "dials", folder, "yobi.png"), written)
            differing = [path for path in written
                         if not filecmp.cmp(os.path.join(out, path), os.path.join(SOURCE, path), shallow=False)]
            self.assertEqual(differing, [], "the tool draws these differently from the committed files;"
                             " run tools/make_dials.py and commit what it writes")


# A week that begins on a Sunday, as the program counts it: weekday 1 = Sunday.
FIRST_SUNDAY = datetime.date(2024, 1, 7)


def AbbreviatedDayNames():
    """The abbreviated names of the days of one week, Sunday first, under the current LC_TIME."""
    return [(FIRST_SUNDAY + datetime.timedelta(days=offset)).strftime("%a") for offset in range(7)]


class CLabelsTest(unittest.TestCase):
    # What readers of these languages expect of a week, Sunday first.
    KNOWN_WEEKS = {
        "en_US.UTF-8": "S M T W T F S",
        "de_DE.UTF-8": "S M D M D F S",
        "ja_JP.UTF-8": "日 月 火 水 木 金 土",
    }

    def test_every_set_shows_its_locales_weekday_initials(self):
        languages = dial_labels.ReadDialSets()
        with dial_labels.CompiledLocales([language.m_strLocale for language in languages]) as compiled:
            for language in languages:
                with compiled.TimeLocale(language.m_strLocale):
                    names = AbbreviatedDayNames()
                expected = " ".join(name[0].upper() for name in names)
                for folder in language.Sets():
                    with self.subTest(set=folder):
                        with open(os.path.join(DIALS, folder, dial_labels.LABELS_FILE), encoding="utf-8") as record:
                            labels = dial_labels.ParseLabels(record.read())
                        self.assertEqual(labels["locale"], language.m_strLocale)
                        self.assertEqual(labels["weekdays"], expected, f"the abbreviated day names are {names}")
                        self.assertEqual(labels["weekdays"], self.KNOWN_WEEKS.get(language.m_strLocale, expected))
        self.assertTrue(set(self.KNOWN_WEEKS) <= {language.m_strLocale for language in languages})


def Missing(check):
    """What the check needs and this machine lacks, or nothing."""
    needs = {"localedef": os.path.exists("/usr/bin/localedef") and os.path.isdir("/usr/share/i18n/locales")}
    if check == "redraw":
        for module in ("PIL", "icu"):
            try:
                __import__(module)
                needs[module] = True
            except ImportError:
                needs[module] = False
        for font in ("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
                     "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"):
            needs[font] = os.path.exists(font)
    return [need for need, present in needs.items() if not present]


def Main(arguments):
    if not arguments or arguments[0] not in ("redraw", "labels") or (arguments[0] == "redraw") != (len(arguments) == 2):
        return "usage: make_dials_test.py redraw GEOMETRY_TOOL | labels"
    missing = Missing(arguments[0])
    if missing:
        print(f"skipped: this machine lacks {', '.join(missing)} (scripts/deps.sh dials)")
        return SKIPPED
    if arguments[0] == "redraw":
        # Other fonts or another Pillow draw other pixels, so a machine with other versions than
        # the committed pictures were drawn with cannot tell a stale picture from its own.
        with open(os.path.join(DIALS, dial_labels.DRAWN_WITH_FILE), encoding="utf-8") as record:
            drawnWith = record.read()
        if dial_labels.DrawingInputs() != drawnWith:
            print("skipped: the committed pictures were drawn with\n" + drawnWith +
                  "and this machine has\n" + dial_labels.DrawingInputs())
            return SKIPPED
    if arguments[0] == "redraw":
        CRedrawTest.geometry = arguments[1]
        case = CRedrawTest
    else:
        case = CLabelsTest
    # The names are compared as the locale gives them, so no other locale of the environment
    # may shape them.
    locale.setlocale(locale.LC_ALL, "C")
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestLoader().loadTestsFromTestCase(case))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))
