#!/usr/bin/python3
"""Draws the dial sets, the sample wallpaper and the default dial placement.

The generated files are committed, so building the program never needs this tool; run it
again only when the look of the dials or of the sample wallpaper is to change, and commit
what it writes:

    /usr/bin/python3 tools/make_dials.py --geometry BUILD/calendar-dials-geometry
        # writes into data/ of this checkout; add --out DIR to write into DIR/data/ instead

The hands' end points come from the program's own code through the build tree's geometry
tool, calendar-dials-geometry (any build of this checkout makes it).

Every language of data/dials/languages.txt gets a light and a dark set. Their weekday
initials and the captions of the three dials come from the language's locale data, as
tools/dial_labels.py explains: glibc's abbreviated day names, compiled from Debian's locales
package into a private folder at each run, and for the words month, day and week, of which
glibc has none, the names of those calendar fields in ICU's CLDR data.

It needs Debian's Pillow, ICU's Python binding, the locale sources, the DejaVu fonts (the
condensed face, used so that two-digit numerals fit the narrow ring of labels, comes with the
extra package) and, for the Han characters of Japanese and Chinese, Noto Sans CJK; all of
them only here, since the pictures are what ships (scripts/deps.sh dials installs them):

    apt-get install -y python3-pil python3-icu locales fonts-dejavu-core fonts-dejavu-extra fonts-noto-cjk

Files written (all BMPs are 24-bit, uncompressed, bottom-up, with a BITMAPINFOHEADER):

    data/dials/SET/                       one folder for each set of data/dials/languages.txt:
                                          light and dark (English, as all the sets were at
                                          first), light-de and dark-de and so on; the build and
                                          the install start a program folder with the light set:
        tuki.bmp                          month dial, 86 x 86
        hi28.bmp .. hi31.bmp              day-of-month dial for a month of 28 .. 31 days
        yobi.bmp                          weekday dial
        tuki.png .. yobi.png              the same drawings as RGBA PNGs: the dial opaque, its
                                          anti-aliased rim edge partly and the tile around it
                                          wholly transparent, for calendar-dials-setup to lay
                                          onto the user's wallpaper
        labels.txt                        the locale and the words its dials show, which the
                                          tests compare with the locale data
    data/dials/drawn-with.txt             the versions of the Debian packages drawn with
    data/sample-wallpaper.bmp             1280 x 720
    data/dialset.def                      the month dial's top-left corner, "40" and "40"

The program draws each hand itself, in black, 25 pixels long from pixel (43, 43): month m at
m * 30 degrees clockwise from straight up, day d of an N-day month at d * 360 / N degrees
(so the last day is at the top), weekday w (1 = Sunday) at (w - 1) * 360 / 7 degrees. It
works out the hand's last pixel with a short pi and truncation, which moves some hands by up
to a pixel from the exact angle; a mark placed at the exact angle would then sit beside the
hand's line rather than on it. So this tool asks the program's geometry tool where each hand
ends and puts every mark on the ray from the hand's first pixel through its last one: the
line the user sees. The faces under the hands stay light in both themes, since the hand is
always black. The output is the same on every run with the same Debian packages; the test
dial_sets_redrawn (tests/make_dials_test.py) draws it again and compares, on a machine whose
packages are those of drawn-with.txt.
"""

import argparse
import math
import multiprocessing
import os
import sys
import unicodedata

from PIL import Image, ImageDraw, ImageFilter, ImageFont

import dial_geometry  # beside this file
import dial_labels

# The dial's size; CHandEnds checks it, the centre and the hands' length against the program's
# own, through the geometry tool.
DIAL_SIZE = 86
# The dials are drawn about pixel (43, 43), where the program's hands start; in continuous coordinates, where pixel i covers [i, i + 1), that
# pixel's centre is at 43.5, and every mark is measured from there.
CENTRE_PIXEL = 43
CENTRE = CENTRE_PIXEL + 0.5
# How far the hands reach, which sets where the marks begin.
HAND_LENGTH = 25
# Drawing at this multiple of the final size and averaging down gives the marks and
# numerals smooth edges without any dependence on a renderer's anti-aliasing.
SCALE = 4

# The hand's end pixel, which it does not colour, lies about 25 pixels out, so the marks
# begin just past it: the hand points at its mark without running into it.
TICK_INNER = HAND_LENGTH + 1.6
MAJOR_TICK_OUTER = 30.2
MINOR_TICK_OUTER = 29.0
LABEL_CLEARANCE = 1.3
LABEL_REACH = 41.4
FACE_RADIUS = 41.5
RIM_RADIUS = 42.45

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
# A font is a file and the index of its face in it.
FONT_BOLD = (os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf"), 0)
FONT_CONDENSED_BOLD = (os.path.join(FONT_DIR, "DejaVuSansCondensed-Bold.ttf"), 0)
NUMERAL_SIZE = 7.25
WEEKDAY_SIZE = 8.0
CAPTION_SIZE = 5.2
CAPTION_TRACKING = 0.45
# A caption wider than this would reach the marks, so a long word is set tighter and then
# smaller until it fits.
CAPTION_WIDTH = 34.0
# DejaVu has no Han characters; Noto Sans CJK draws them in the forms of each region, one face
# of its collection for each.
CJK_FONT_FILE = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
CJK_FACES = {"ja": "Noto Sans CJK JP", "ko": "Noto Sans CJK KR", "zh_CN": "Noto Sans CJK SC",
             "zh_SG": "Noto Sans CJK SC", "zh_TW": "Noto Sans CJK TC", "zh_HK": "Noto Sans CJK HK"}
# A Han character needs more pixels than a capital to be read, the caption's most of all.
WEEKDAY_HAN_SIZE = 8.0
CAPTION_HAN_SIZE = 7.4
FONT_PACKAGES = "fonts-dejavu-core fonts-dejavu-extra fonts-noto-cjk"


class CTheme:
    """The colours of one dial set.

    The tile fills the square corners around the round dial, so it should sit quietly on the
    wallpapers the set is made for. Under the hand there is always a light plate, since the
    program's hand is black; the ring of marks and numerals around it takes the set's own
    face colour and ink.
    """

    def __init__(self, name, tileTop, tileBottom, rimMix, faceCentre, faceEdge, plate, plateEdge,
                 ink, minorInk, accents, accentInkMix):
        self.m_strName = name
        self.m_tileTop = tileTop
        self.m_tileBottom = tileBottom
        self.m_dRimMix = rimMix
        self.m_faceCentre = faceCentre
        self.m_faceEdge = faceEdge
        self.m_plate = plate
        self.m_plateEdge = plateEdge
        self.m_ink = ink
        self.m_minorInk = minorInk
        self.m_accents = accents
        self.m_dAccentInkMix = accentInkMix

    def Accent(self, dial):
        return self.m_accents[dial]

    def AccentInk(self, dial):
        """An accent as ink on the ring: lightened on a dark ring so that it still reads."""
        return Mix(self.m_accents[dial], (255, 255, 255), self.m_dAccentInkMix)


LIGHT = CTheme(
    "light",
    tileTop=(236, 239, 243),
    tileBottom=(222, 226, 233),
    rimMix=0.35,
    faceCentre=(255, 255, 255),
    faceEdge=(244, 246, 249),
    plate=None,
    plateEdge=None,
    ink=(38, 44, 54),
    minorInk=(118, 126, 140),
    accents={"month": (43, 108, 196), "day": (18, 138, 110), "weekday": (214, 92, 48)},
    accentInkMix=0.0,
)

DARK = CTheme(
    "dark",
    tileTop=(40, 44, 53),
    tileBottom=(28, 31, 38),
    rimMix=0.0,
    faceCentre=(58, 63, 74),
    faceEdge=(46, 50, 60),
    plate=(236, 239, 243),
    plateEdge=(214, 219, 227),
    ink=(236, 239, 244),
    minorInk=(176, 184, 198),
    accents={"month": (74, 144, 226), "day": (38, 178, 140), "weekday": (236, 120, 72)},
    accentInkMix=0.25,
)

THEMES = (LIGHT, DARK)


def Mix(colourA, colourB, weight):
    """Blends two colours; weight 0 gives colourA and 1 gives colourB."""
    return tuple(round(a + (b - a) * weight) for a, b in zip(colourA, colourB))


class CHandEnds:
    """Where the program's hands end on their dial pictures, from the geometry tool."""

    def __init__(self, tool):
        answer = dial_geometry.Ask(tool, "--origin", "0,0", "--all-hands")
        self.m_answer = answer
        # The pictures are drawn at this tool's own sizes, which must be the program's: a dial of
        # another pitch, or marks for hands of another length, would be drawn for another program.
        drawnFor = {"pitch": DIAL_SIZE, "centre_offset": CENTRE_PIXEL, "hand_length": HAND_LENGTH}
        for name, drawn in drawnFor.items():
            if answer[name] != drawn:
                raise SystemExit(f"the program's {name} is {answer[name]}, the drawing's {drawn}: change the drawing")
        for dial in dial_geometry.DIALS:
            corner = answer[dial + ".corner"]
            centre = answer[dial + ".centre"]
            if (centre[0] - corner[0], centre[1] - corner[1]) != (CENTRE_PIXEL, CENTRE_PIXEL):
                raise SystemExit(f"the program's {dial} hand starts at {centre} on a dial at {corner}, not at"
                                 f" pixel ({CENTRE_PIXEL}, {CENTRE_PIXEL}) of its picture, where the dials are drawn")

    def End(self, dial, key):
        """The end pixel of hand.DIAL.KEY, on the dial's own picture."""
        corner = self.m_answer[dial + ".corner"]
        end = self.m_answer[f"hand.{dial}.{key}"]
        return (end[0] - corner[0], end[1] - corner[1])


def MarkDirection(handEnd):
    """The direction, clockwise from straight up, of the line the hand to this end draws."""
    endX, endY = handEnd
    return math.degrees(math.atan2(endX - CENTRE_PIXEL, CENTRE_PIXEL - endY)) % 360.0


def PolarPoint(radius, degrees):
    """A point at a radius and a clockwise angle from straight up, in final-size units."""
    angle = math.radians(degrees)
    return (CENTRE + radius * math.sin(angle), CENTRE - radius * math.cos(angle))


def ToCanvas(point):
    """Maps final-size continuous coordinates onto the enlarged canvas.

    Pillow fills a canvas pixel when its centre, which it places at the integer coordinate,
    lies inside a shape, so half a canvas pixel is taken off to keep shapes centred where
    they are meant to be after the averaging.
    """
    return (point[0] * SCALE - 0.5, point[1] * SCALE - 0.5)


def CircleBox(radius):
    left, top = ToCanvas((CENTRE - radius, CENTRE - radius))
    right, bottom = ToCanvas((CENTRE + radius, CENTRE + radius))
    return (left, top, right, bottom)


def DrawTick(draw, degrees, innerRadius, outerRadius, width, colour):
    """Draws a radial bar as a polygon, so that its width is exact at any angle."""
    angle = math.radians(degrees)
    sideX = math.cos(angle) * width / 2
    sideY = math.sin(angle) * width / 2
    innerX, innerY = PolarPoint(innerRadius, degrees)
    outerX, outerY = PolarPoint(outerRadius, degrees)
    corners = [
        (innerX - sideX, innerY - sideY),
        (outerX - sideX, outerY - sideY),
        (outerX + sideX, outerY + sideY),
        (innerX + sideX, innerY + sideY),
    ]
    draw.polygon([ToCanvas(corner) for corner in corners], fill=colour)


def RenderInk(text, fontFace, pixelSize, tracking=0.0):
    """Renders text on the enlarged scale into a coverage mask cropped to its ink.

    Working from the ink, not the advance box, keeps a narrow "1" or a wide "30" visually on
    its tick, which the font's own anchors would not do because they include side bearings.
    """
    fontPath, faceIndex = fontFace
    font = ImageFont.truetype(fontPath, round(pixelSize * SCALE), index=faceIndex)
    glyphs = list(text)
    advances = [font.getlength(glyph) for glyph in glyphs]
    gap = tracking * SCALE
    totalWidth = sum(advances) + gap * (len(glyphs) - 1)
    padding = 4 * SCALE
    mask = Image.new("L", (math.ceil(totalWidth) + 2 * padding, round(pixelSize * SCALE * 2) + 2 * padding), 0)
    maskDraw = ImageDraw.Draw(mask)
    penX = float(padding)
    for glyph, advance in zip(glyphs, advances):
        maskDraw.text((penX, padding), glyph, font=font, fill=255)
        penX += advance + gap
    return mask.crop(mask.getbbox())


def IsHan(character):
    return unicodedata.name(character, "").startswith("CJK UNIFIED IDEOGRAPH")


def FindFace(fontPath, family):
    """The index of a family's bold face in a font collection."""
    index = 0
    while True:
        try:
            font = ImageFont.truetype(fontPath, 16, index=index)
        except OSError:
            raise SystemExit(f"{fontPath} has no face of {family}")
        if font.getname()[0] == family:
            return (fontPath, index)
        index += 1


class CLettering:
    """The font and size in which a language's words are drawn.

    Latin and Cyrillic words take DejaVu, as the numerals do; Han characters take the face of
    Noto Sans CJK for the locale's region, larger, since their strokes are many.
    """

    def __init__(self, localeName):
        language = localeName.partition(".")[0]
        family = CJK_FACES.get(language) or CJK_FACES.get(language.partition("_")[0])
        self.m_strLocale = localeName
        self.m_hanFace = FindFace(CJK_FONT_FILE, family) if family else None

    def Font(self, text, pixelSize, hanSize):
        """The face and the pixel size for this text: pixelSize, or hanSize for Han characters."""
        if not any(IsHan(character) for character in text):
            return FONT_BOLD, pixelSize
        if self.m_hanFace is None:
            raise SystemExit(f"no face is chosen for the Han characters of {text!r} in {self.m_strLocale}")
        return self.m_hanFace, hanSize

    def CaptionInk(self, caption):
        """A caption's ink, set tighter and then smaller when the word is too long to fit."""
        face, size = self.Font(caption, CAPTION_SIZE, CAPTION_HAN_SIZE)
        tracking = CAPTION_TRACKING
        ink = RenderInk(caption, face, size, tracking)
        while ink.width / SCALE > CAPTION_WIDTH:
            if tracking > 0:
                tracking = 0.0
            else:
                size *= 0.95
            ink = RenderInk(caption, face, size, tracking)
        return ink


def PasteInk(canvas, mask, centre, colour):
    """Paints a mask's ink centred on a point given in final-size units."""
    targetX, targetY = ToCanvas(centre)
    left = round(targetX - (mask.width - 1) / 2)
    top = round(targetY - (mask.height - 1) / 2)
    canvas.paste(Image.new("RGB", mask.size, colour), (left, top), mask)


def PlaceLabel(mask, degrees, ticks):
    """Finds where on its tick's ray a label goes, in final-size units.

    The ring between the tick ends and the rim is only about ten pixels deep, so each label
    is pushed out along its ray just far enough that its ink box clears every tick's centre
    line by LABEL_CLEARANCE. The box, not the ink, is kept clear because a tick that ran
    between the two digits of "11" would read as part of the numeral. This gives every
    label the same visible gap to its tick whatever its shape and angle, and a label that
    would then poke into the rim stops the tool rather than quietly crowding the face.
    """
    halfWidth = mask.width / SCALE / 2
    halfHeight = mask.height / SCALE / 2
    tickPoints = []
    for tickDegrees, inner, outer in ticks:
        if abs((tickDegrees - degrees + 180) % 360 - 180) < 60:
            samples = math.ceil((outer - inner) / 0.05)
            tickPoints += [PolarPoint(inner + (outer - inner) * k / samples, tickDegrees) for k in range(samples + 1)]
    radius = TICK_INNER
    while True:
        centreX, centreY = PolarPoint(radius, degrees)
        clearance = min(
            math.hypot(max(abs(x - centreX) - halfWidth, 0.0), max(abs(y - centreY) - halfHeight, 0.0))
            for x, y in tickPoints
        )
        if clearance >= LABEL_CLEARANCE:
            break
        radius += 0.05

    inkReach = 0.0
    for y in range(mask.height):
        for x in range(mask.width):
            if mask.getpixel((x, y)) >= 128:
                inkX = centreX + (x - (mask.width - 1) / 2) / SCALE
                inkY = centreY + (y - (mask.height - 1) / 2) / SCALE
                inkReach = max(inkReach, math.hypot(inkX - CENTRE, inkY - CENTRE))
    if inkReach > LABEL_REACH:
        raise SystemExit(f"the label at {degrees:.1f} degrees reaches radius {inkReach:.2f}, past {LABEL_REACH}")
    return (centreX, centreY)


def RadialFill(size, innerColour, outerColour, radius):
    """A disc shaded from its centre outwards, which reads as a gently domed face."""
    image = Image.new("RGB", (size, size))
    pixels = image.load()
    middle = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            distance = math.hypot(x - middle, y - middle) / radius
            weight = min(1.0, distance) ** 2
            pixels[x, y] = Mix(innerColour, outerColour, weight)
    return image


def VerticalFill(width, height, topColour, bottomColour):
    image = Image.new("RGB", (width, height))
    draw = ImageDraw.Draw(image)
    for y in range(height):
        draw.line([(0, y), (width - 1, y)], fill=Mix(topColour, bottomColour, y / (height - 1)))
    return image


def PasteDisc(canvas, radius, innerColour, outerColour):
    """Lays a shaded disc about the dial's centre."""
    diameter = round(2 * radius * SCALE)
    disc = RadialFill(diameter, innerColour, outerColour, radius * SCALE)
    mask = Image.new("L", disc.size, 0)
    ImageDraw.Draw(mask).ellipse((0, 0, diameter - 1, diameter - 1), fill=255)
    left = round(CENTRE * SCALE - diameter / 2)
    canvas.paste(disc, (left, left), mask)


def DrawBlankDial(theme, dial, captionInk):
    """The tile, rim, face, hand plate, hub and caption shared by every dial of a set."""
    size = DIAL_SIZE * SCALE
    accent = theme.Accent(dial)
    canvas = VerticalFill(size, size, theme.m_tileTop, theme.m_tileBottom)
    draw = ImageDraw.Draw(canvas)
    draw.ellipse(CircleBox(RIM_RADIUS), fill=Mix(accent, theme.m_tileTop, theme.m_dRimMix))
    PasteDisc(canvas, FACE_RADIUS, theme.m_faceCentre, theme.m_faceEdge)
    if theme.m_plate is not None:
        # The plate ends just short of the marks, so the hand's tip meets its mark at the
        # plate's edge.
        PasteDisc(canvas, TICK_INNER - 0.9, theme.m_plate, theme.m_plateEdge)
        plateColour = theme.m_plate
    else:
        plateColour = theme.m_faceCentre

    # The caption sits low in the plain centre and stays pale, so the black hand crossing
    # it still reads first.
    PasteInk(canvas, captionInk, (CENTRE, CENTRE + 12.5), Mix(accent, plateColour, 0.4))

    # A small hub under the hand's first pixel gives the hand something to turn about.
    draw.ellipse(CircleBox(2.2), fill=accent)
    return canvas


class CMark:
    """One tick of a dial and, when it has one, its label, on the line of the hand to this end."""

    def __init__(self, handEnd, outer, width, colour, label=None, font=None, size=0.0):
        self.m_dDegrees = MarkDirection(handEnd)
        self.m_dOuter = outer
        self.m_dWidth = width
        self.m_colour = colour
        self.m_strLabel = label
        self.m_strFont = font
        self.m_dSize = size


def DrawMarks(canvas, marks):
    """Draws all ticks first, then places each label clear of every tick."""
    draw = ImageDraw.Draw(canvas)
    for mark in marks:
        DrawTick(draw, mark.m_dDegrees, TICK_INNER, mark.m_dOuter, mark.m_dWidth, mark.m_colour)
    ticks = [(mark.m_dDegrees, TICK_INNER, mark.m_dOuter) for mark in marks]
    for mark in marks:
        if mark.m_strLabel is None:
            continue
        ink = RenderInk(mark.m_strLabel, mark.m_strFont, mark.m_dSize)
        PasteInk(canvas, ink, PlaceLabel(ink, mark.m_dDegrees, ticks), mark.m_colour)


class CDialPicture:
    """One dial drawn once and kept two ways: the opaque picture with its tile, which the
    program copies as it is, and the same drawing with the tile made transparent, for the
    setup to lay onto the user's own wallpaper."""

    def __init__(self, opaque, transparent):
        self.m_opaque = opaque
        self.m_transparent = transparent


def RingCover():
    """How much of each enlarged pixel the rim's disc covers: the dial's own area."""
    size = DIAL_SIZE * SCALE
    cover = Image.new("L", (size, size), 0)
    ImageDraw.Draw(cover).ellipse(CircleBox(RIM_RADIUS), fill=255)
    return cover


def Finish(canvas):
    opaque = canvas.resize((DIAL_SIZE, DIAL_SIZE), Image.BOX)
    # Pillow averages an RGBA picture with its colours weighted by their cover, so the tile
    # outside the rim adds nothing to the colours of the edge pixels, only to their
    # transparency.
    layered = canvas.convert("RGBA")
    layered.putalpha(RingCover())
    return CDialPicture(opaque, layered.resize((DIAL_SIZE, DIAL_SIZE), Image.BOX))


def MakeMonthDial(theme, hands, labels, lettering):
    canvas = DrawBlankDial(theme, "month", lettering.CaptionInk(labels.m_strMonth))
    marks = [
        CMark(hands.End("month", month), MAJOR_TICK_OUTER, 1.15, theme.m_ink, str(month), FONT_CONDENSED_BOLD,
              NUMERAL_SIZE)
        for month in range(1, 13)
    ]
    DrawMarks(canvas, marks)
    return Finish(canvas)


def MakeDayDial(theme, hands, labels, lettering, daysInMonth):
    canvas = DrawBlankDial(theme, "day", lettering.CaptionInk(labels.m_strDay))
    labelled = {1, 5, 10, 15, 20, 25, 30}
    marks = []
    for day in range(1, daysInMonth + 1):
        end = hands.End("day", f"{daysInMonth}.{day}")
        if day == daysInMonth:
            # The last day sits at the top beside day 1, where a numeral would crowd its
            # neighbours, so an accented tick marks the turn of the month instead.
            marks.append(CMark(end, MAJOR_TICK_OUTER + 0.6, 1.45, theme.AccentInk("day")))
        elif day in labelled:
            marks.append(CMark(end, MAJOR_TICK_OUTER, 1.1, theme.m_ink, str(day), FONT_CONDENSED_BOLD, NUMERAL_SIZE))
        else:
            marks.append(CMark(end, MINOR_TICK_OUTER, 1.0, theme.m_minorInk))
    DrawMarks(canvas, marks)
    return Finish(canvas)


def MakeWeekdayDial(theme, hands, labels, lettering):
    canvas = DrawBlankDial(theme, "weekday", lettering.CaptionInk(labels.m_strWeek))
    marks = []
    for weekday, initial in enumerate(labels.m_weekdayInitials, start=1):
        # Sunday takes the accent, as it does on printed calendars.
        colour = theme.AccentInk("weekday") if weekday == 1 else theme.m_ink
        face, size = lettering.Font(initial, WEEKDAY_SIZE, WEEKDAY_HAN_SIZE)
        marks.append(CMark(hands.End("weekday", weekday), MAJOR_TICK_OUTER, 1.15, colour, initial, face, size))
    DrawMarks(canvas, marks)
    return Finish(canvas)


def MakeDialSet(theme, hands, labels):
    """The six pictures of a set in a language, by their file names without the extension."""
    lettering = CLettering(labels.m_strLocale)
    pictures = {"tuki": MakeMonthDial(theme, hands, labels, lettering)}
    for daysInMonth in range(28, 32):
        pictures[f"hi{daysInMonth}"] = MakeDayDial(theme, hands, labels, lettering, daysInMonth)
    pictures["yobi"] = MakeWeekdayDial(theme, hands, labels, lettering)
    return pictures


WALLPAPER_WIDTH = 1280
WALLPAPER_HEIGHT = 720


def WallpaperBase(width, height):
    """A diagonal dusk gradient drawn small and enlarged, since it holds no detail."""
    stops = [
        (0.00, (22, 34, 62)),
        (0.45, (40, 82, 112)),
        (0.75, (92, 110, 140)),
        (1.00, (214, 150, 128)),
    ]
    small = Image.new("RGB", (width // 8, height // 8))
    pixels = small.load()
    for y in range(small.height):
        for x in range(small.width):
            u = x / (small.width - 1)
            v = y / (small.height - 1)
            position = 0.62 * u + 0.38 * v + 0.05 * math.sin(3.1 * u + 1.7) * math.cos(2.3 * v)
            position = min(1.0, max(0.0, position))
            for (startAt, startColour), (endAt, endColour) in zip(stops, stops[1:]):
                if position <= endAt:
                    weight = (position - startAt) / (endAt - startAt)
                    pixels[x, y] = Mix(startColour, endColour, weight)
                    break
    return small.resize((width, height), Image.BICUBIC)


def AddGlow(image, centre, radius, colour, strength):
    """Lays a blurred disc of light over the image."""
    mask = Image.new("L", image.size, 0)
    ImageDraw.Draw(mask).ellipse(
        (centre[0] - radius, centre[1] - radius, centre[0] + radius, centre[1] + radius), fill=strength
    )
    mask = mask.filter(ImageFilter.GaussianBlur(radius * 0.6))
    image.paste(Image.new("RGB", image.size, colour), (0, 0), mask)


def AddRibbon(image, phase, baseline, amplitude, wavelength, thickness, colour, strength):
    """Lays a translucent band that follows a slow wave across the whole width."""
    scale = 2
    mask = Image.new("L", (image.width * scale, image.height * scale), 0)
    draw = ImageDraw.Draw(mask)
    top = []
    bottom = []
    for step in range(0, image.width + 9, 8):
        x = float(step)
        y = baseline + amplitude * math.sin(2 * math.pi * x / wavelength + phase) + 0.35 * amplitude * math.sin(
            2 * math.pi * x / (wavelength * 0.47) + 2 * phase
        )
        halfThickness = thickness * (0.55 + 0.45 * math.sin(2 * math.pi * x / (wavelength * 1.6) + phase * 0.7))
        top.append((x * scale, (y - halfThickness) * scale))
        bottom.append((x * scale, (y + halfThickness) * scale))
    draw.polygon(top + bottom[::-1], fill=strength)
    mask = mask.resize(image.size, Image.BOX).filter(ImageFilter.GaussianBlur(1.2))
    image.paste(Image.new("RGB", image.size, colour), (0, 0), mask)


def AddRings(image, centre, radii, width, colour, strength):
    """Lays thin concentric arcs of light, drawn large and averaged down for smooth edges."""
    scale = 4
    mask = Image.new("L", (image.width * scale, image.height * scale), 0)
    draw = ImageDraw.Draw(mask)
    for radius in radii:
        box = [
            (centre[0] - radius) * scale,
            (centre[1] - radius) * scale,
            (centre[0] + radius) * scale,
            (centre[1] + radius) * scale,
        ]
        draw.ellipse(box, outline=strength, width=round(width * scale))
    mask = mask.resize(image.size, Image.BOX)
    image.paste(Image.new("RGB", image.size, colour), (0, 0), mask)


def MakeWallpaper():
    image = WallpaperBase(WALLPAPER_WIDTH, WALLPAPER_HEIGHT)
    AddGlow(image, (1010, 600), 300, (246, 186, 140), 70)
    AddGlow(image, (230, 560), 260, (60, 140, 160), 60)
    AddGlow(image, (760, 140), 220, (120, 150, 200), 40)
    AddGlow(image, (1180, 90), 200, (150, 120, 190), 45)
    AddRings(image, (1130, -60), [230, 290, 350, 410], 1.5, (255, 255, 255), 34)
    AddRings(image, (1130, -60), [260, 380], 5.0, (255, 255, 255), 12)
    ribbons = [
        (0.0, 470, 70, 1500, 46, (255, 255, 255), 26),
        (1.3, 505, 60, 1250, 30, (255, 220, 190), 30),
        (2.4, 540, 85, 1700, 60, (180, 230, 240), 20),
        (3.7, 610, 50, 1100, 22, (255, 255, 255), 22),
    ]
    for ribbon in ribbons:
        AddRibbon(image, *ribbon)
    return image


def SaveBmp(image, path):
    """Saves a 24-bit BMP; Pillow writes RGB as uncompressed, bottom-up, 40-byte header."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.convert("RGB").save(path, format="BMP")


def SavePng(image, path):
    """Saves an RGBA PNG without any time stamp or text, so that each run writes the same bytes."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.save(path, format="PNG", optimize=True)


def WritePlacement(path):
    # The program reads the two coordinates as lines ended by CR LF, so the bytes are
    # written exactly rather than through a text stream that would translate line ends.
    with open(path, "wb") as placement:
        placement.write(b"40\r\n40\r\n")



def Main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--out",
        default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
        help="the folder that receives data/ (default: this checkout)",
    )
    parser.add_argument(
        "--geometry",
        required=True,
        help="the build tree's calendar-dials-geometry, which says where the program's hands end",
    )
    parser.add_argument(
        "--sets",
        default=dial_labels.DEFAULT_REGISTRY,
        help="the list of dial sets and their locales (default: this checkout's data/dials/languages.txt)",
    )
    options = parser.parse_args(arguments)
    for fontPath in (FONT_BOLD[0], FONT_CONDENSED_BOLD[0], CJK_FONT_FILE):
        if not os.path.exists(fontPath):
            return f"{fontPath} is missing; install: apt-get install -y {FONT_PACKAGES}"
    dataDir = os.path.join(options.out, "data")
    hands = CHandEnds(options.geometry)
    languages = dial_labels.ReadDialSets(options.sets)

    written = []

    def Save(image, relativePath, save=SaveBmp):
        path = os.path.join(dataDir, relativePath)
        save(image, path)
        written.append(path)

    def SaveLabels(labels, relativePath):
        path = os.path.join(dataDir, relativePath)
        with open(path, "w", encoding="utf-8", newline="\n") as record:
            record.write(labels.Text())
        written.append(path)

    try:
        with dial_labels.CompiledLocales([language.m_strLocale for language in languages]) as compiled:
            sets = [(folder, theme, dial_labels.LabelsOf(compiled, language.m_strLocale))
                    for language in languages for theme, folder in zip(THEMES, language.Sets())]
    except RuntimeError as problem:
        return str(problem)
    # Each set is drawn on its own, so the sets are drawn side by side, by a few processes
    # since the machine may be shared.
    with multiprocessing.Pool(min(6, os.cpu_count() or 1)) as pool:
        drawn = pool.starmap(MakeDialSet, [(theme, hands, labels) for _, theme, labels in sets])
    for (folder, _, labels), pictures in zip(sets, drawn):
        for name, picture in pictures.items():
            Save(picture.m_opaque, os.path.join("dials", folder, name + ".bmp"))
            Save(picture.m_transparent, os.path.join("dials", folder, name + ".png"), SavePng)
        SaveLabels(labels, os.path.join("dials", folder, dial_labels.LABELS_FILE))
    drawnWith = os.path.join(dataDir, "dials", dial_labels.DRAWN_WITH_FILE)
    with open(drawnWith, "w", encoding="utf-8", newline="\n") as record:
        record.write(dial_labels.DrawingInputs())
    written.append(drawnWith)
    Save(MakeWallpaper(), "sample-wallpaper.bmp")
    placementPath = os.path.join(dataDir, "dialset.def")
    WritePlacement(placementPath)
    written.append(placementPath)

    for path in written:
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))
