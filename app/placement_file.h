// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/platform.h"
#include "dials/hand_geometry.h"

// The companion files in the program folder.
inline constexpr const char* kPlacementFileName = "dialset.def";
inline constexpr const char* kMonthDialName = "tuki.bmp";
inline constexpr const char* kWeekdayDialName = "yobi.bmp";
// The day dial picture for a month of dayCount days: hi28.bmp to hi31.bmp.
std::string DayDialName(int dayCount);
// The six dial pictures, in the order the dials stand: month, the four day dials, weekday.
std::array<std::string, 6> DialPictureNames();
// The dial that a picture of that list is for.
CDial DialOfPicture(const std::string& name);

// The month dial's top-left corner on the wallpaper.
struct CDialOrigin {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const CDialOrigin&, const CDialOrigin&) = default;
};

// Reads the dial origin from the first two lines of the placement file, as a text-mode reader
// sees them: CR LF ends a line like LF does, a lone CR is an ordinary byte, and 0x1A ends the
// content. Each line gives the number that C's atoi reads from it, saturated to the 32-bit
// range. Input may come in pieces of any size; lines of any length take no memory.
class CDialOriginParser {
public:
    // Takes the next bytes of the file. Returns false once both lines are complete, when
    // nothing further can change the result.
    bool Feed(std::span<const std::uint8_t> bytes);
    // The origin, taking the end of the file as the end of the current line.
    CDialOrigin Finish();

private:
    enum class CPhase { Space, Digits, Done };

    void Take(std::uint8_t byte);
    void EndLine();

    int m_nLine = 0;
    CPhase m_phase = CPhase::Space;
    bool m_bNegative = false;
    bool m_bPendingCr = false;
    bool m_bEnded = false;
    std::int64_t m_nMagnitude = 0;
    std::int32_t m_values[2] = {0, 0};
};

CDialOrigin ParseDialOrigin(std::span<const std::uint8_t> content);

// Opens the placement file, the user's own or the program folder's as the platform says, held
// through the platform's OpenExclusive until the returned file is destroyed, so that no other
// pass of the user gets past this point meanwhile, and reads the dial origin from it. Empty when
// the file cannot be opened or read.
struct CHeldPlacement {
    CDialOrigin origin;
    std::unique_ptr<IReadableFile> file;
    // The path that the file was opened by.
    std::string path;
};
std::optional<CHeldPlacement> ReadDialOrigin(IPlatform& platform, const std::string& moduleDir);
