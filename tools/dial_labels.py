"""The list of dial sets and the words that each set's dials show, from the locale data.

data/dials/languages.txt lists the sets, a language a line: its light set's folder, its dark
set's folder and the glibc locale whose names the dials show. The labels come from that
locale's own data, never from a table of ours:

    weekday initials   the first letter of glibc's abbreviated day name (ABDAY_1, Sunday, to
                       ABDAY_7), in capitals: "S M T W T F S" in en_US, "S M D M D F S" in
                       de_DE, "日 月 火 水 木 金 土" in ja_JP
    the three captions the names of the calendar fields month, day and week from the locale's
                       CLDR data through ICU, in capitals: "MONTH", "DAY", "WEEK" in en_US,
                       "MONAT", "TAG", "WOCHE" in de_DE, "月", "日", "週" in ja_JP. glibc's locale
                       data has no word for any of the three, so they come from ICU, which
                       Debian's python3-icu brings

The locales are compiled from Debian's locales package into a private folder with localedef, so
that drawing needs no locale generated on the machine and changes nothing outside that folder.

    sets = dial_labels.ReadDialSets(path)              # [CLanguageSets]
    with dial_labels.CompiledLocales([s.m_strLocale for s in sets]) as compiled:
        labels = dial_labels.LabelsOf(compiled, "de_DE.UTF-8")

    /usr/bin/python3 tools/dial_labels.py sets          # the sets' folders, one a line
"""

import concurrent.futures
import contextlib
import locale
import os
import subprocess
import sys
import tempfile
import unicodedata

DEFAULT_REGISTRY = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "data", "dials", "languages.txt")
# The record of what a set's dials show, written beside its pictures.
LABELS_FILE = "labels.txt"


class CLanguageSets:
    """One line of the list: a language's light and dark sets and its locale."""

    def __init__(self, light, dark, localeName):
        self.m_strLight = light
        self.m_strDark = dark
        self.m_strLocale = localeName

    def Sets(self):
        return (self.m_strLight, self.m_strDark)


def ReadDialSets(path=DEFAULT_REGISTRY):
    """The languages of the list, in its order."""
    languages = []
    with open(path, encoding="utf-8") as registry:
        for number, line in enumerate(registry, start=1):
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            if len(fields) != 3:
                raise ValueError(f"{path}:{number}: want a light set, a dark set and a locale")
            languages.append(CLanguageSets(*fields))
    return languages


class CCompiledLocales:
    """A folder of compiled locales, which glibc reads through LOCPATH."""

    def __init__(self, folder):
        self.m_strFolder = folder

    @contextlib.contextmanager
    def TimeLocale(self, localeName):
        """Switches LC_TIME to one of the compiled locales for the block, and back after it."""
        previousPath = os.environ.get("LOCPATH")
        previous = locale.setlocale(locale.LC_TIME)
        os.environ["LOCPATH"] = self.m_strFolder
        try:
            locale.setlocale(locale.LC_TIME, localeName)
            yield
        finally:
            locale.setlocale(locale.LC_TIME, previous)
            if previousPath is None:
                del os.environ["LOCPATH"]
            else:
                os.environ["LOCPATH"] = previousPath


@contextlib.contextmanager
def CompiledLocales(localeNames):
    """Compiles the locales, named as LANGUAGE_TERRITORY.CHARSET, for the block's length."""
    with tempfile.TemporaryDirectory(prefix="dial-locales-") as folder:
        def Compile(name):
            source, _, charset = name.partition(".")
            try:
                return subprocess.run(["localedef", "-i", source, "-f", charset or "UTF-8", os.path.join(folder, name)],
                                      capture_output=True, text=True)
            except FileNotFoundError:
                raise RuntimeError("localedef is missing (install Debian's locales package)")

        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(Compile, localeNames))
        for name, result in zip(localeNames, results):
            # localedef reports warnings of the sources it compiles with status 1 though the
            # locale is whole, so the result is judged by the compiled time data being there.
            if not os.path.exists(os.path.join(folder, name, "LC_TIME")):
                raise RuntimeError(f"localedef could not compile {name} (install Debian's locales package):"
                                   f" {result.stderr.strip()}")
        yield CCompiledLocales(folder)


class CLabels:
    """What the dials of a language show besides numerals."""

    def __init__(self, localeName, weekdayInitials, month, day, week):
        self.m_strLocale = localeName
        self.m_weekdayInitials = weekdayInitials
        self.m_strMonth = month
        self.m_strDay = day
        self.m_strWeek = week

    def Text(self):
        """The record written beside the pictures, which the tests compare with the locale data."""
        return (f"locale={self.m_strLocale}\n"
                f"weekdays={' '.join(self.m_weekdayInitials)}\n"
                f"month={self.m_strMonth}\n"
                f"day={self.m_strDay}\n"
                f"week={self.m_strWeek}\n")


def ParseLabels(text):
    """A record written by CLabels.Text, as a dict by key."""
    return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)


def Initial(name):
    """The first letter of a name in capitals, with any marks that sit on it."""
    end = 1
    while end < len(name) and unicodedata.combining(name[end]):
        end += 1
    return name[:end].upper()


def FieldNames(localeName):
    """The locale's words for month, day and week, from its CLDR data through ICU."""
    try:
        import icu
    except ImportError:
        raise RuntimeError("the names of the calendar fields come from ICU: apt-get install -y python3-icu")
    generator = icu.DateTimePatternGenerator.createInstance(icu.Locale(localeName.partition(".")[0]))
    fields = icu.UDateTimePatternField
    return tuple(
        generator.getAppendItemName(field) for field in (fields.MONTH_FIELD, fields.DAY_FIELD, fields.WEEK_OF_YEAR_FIELD))


def LabelsOf(compiled, localeName):
    """The labels of a language, from its locale's data."""
    with compiled.TimeLocale(localeName):
        abbreviations = [locale.nl_langinfo(getattr(locale, f"ABDAY_{weekday}")) for weekday in range(1, 8)]
    month, day, week = (name.upper() for name in FieldNames(localeName))
    return CLabels(localeName, [Initial(name) for name in abbreviations], month, day, week)


# What the pictures are drawn with, beyond this checkout: another version of any of these may
# draw other pixels or other words, so a redrawing is compared with the committed pictures only
# where they all match.
DRAWING_PACKAGES = ("fonts-dejavu-core", "fonts-dejavu-extra", "fonts-noto-cjk", "locales", "python3-icu",
                    "python3-pil")
DRAWN_WITH_FILE = "drawn-with.txt"


def DrawingInputs():
    """The versions of the Debian packages that the drawing reads, one "name=version" a line."""
    lines = []
    for package in DRAWING_PACKAGES:
        result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True)
        lines.append(f"{package}={result.stdout.strip() if result.returncode == 0 else 'missing'}")
    return "".join(line + "\n" for line in lines)


def Main(arguments):
    """Prints the folders of the listed sets, one a line, for the scripts that check them."""
    if arguments not in (["sets"], []):
        return "usage: dial_labels.py [sets]"
    for language in ReadDialSets():
        print("\n".join(language.Sets()))
    return 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))
