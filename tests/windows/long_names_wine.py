#!/usr/bin/env python3
"""The Windows executable under Wine on a wallpaper whose name is as long as a name can be:
255 characters, at the root of drive C: so that the path stays within the system's limit. The
temporary file of the write must fit the file system's limit on a name all the same.

    long_names_wine.py --exe ... (the options of e2e_wine.py)"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_wine  # noqa: E402
from e2e_wine import CWineRun, DEFAULT_DATE, write_wallpaper  # noqa: E402


class LongNames(CWineRun):
    def test_a_wallpaper_of_a_255_character_name_is_stamped(self):
        drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        start = f"dials-long-{os.getpid()}-"
        name = start + "w" * (255 - len(start) - len(".bmp")) + ".bmp"
        self.wallpaper = os.path.join(drive_c, name)
        self.addCleanup(lambda: os.path.exists(self.wallpaper) and os.remove(self.wallpaper))
        write_wallpaper(self.wallpaper)
        self.set_setting("C:\\" + name)
        original = os.path.join(self.root, "original.bmp")
        shutil.copy(self.wallpaper, original)
        # Wine's own SystemParametersInfoA stores no more than 255 bytes of the path, so the
        # setting afterwards is not the same (see e2e_wine.py).
        self.assert_completed(DEFAULT_DATE, original, same_setting=False)


if __name__ == "__main__":
    e2e_wine.main()
