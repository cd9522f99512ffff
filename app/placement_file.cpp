// SPDX-License-Identifier: MIT
#include "app/placement_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

namespace {

// Turns the first two lines of the placement file into the month dial's corner and maps the dial
// picture names to their dials. Feed splits the bytes into lines and hands the ordinary ones to
// Take, which builds one number; EndLine stores that number and resets the state for the next
// line. Finish closes whatever is still open, so it comes after the last Feed. ReadDialOrigin runs
// this over the opened file and passes the open file on with the result.
constexpr std::uint8_t kEndOfContent = 0x1A;

// The white space of C's isspace in the C locale.
bool IsSpace(std::uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r';
}

// Past this magnitude the value saturates either way; stopping here keeps the sum small.
constexpr std::int64_t kSaturated = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;

}  // namespace

void CDialOriginParser::Take(std::uint8_t byte) {
    switch (m_phase) {
        case CPhase::Space:
            if (IsSpace(byte)) {
                return;
            }
            // Leaving Space before looking at the sign allows one sign only: "+-5" and "- 5" both
            // give 0.
            m_phase = CPhase::Digits;
            if (byte == '+' || byte == '-') {
                m_bNegative = byte == '-';
                return;
            }
            // A first byte that is no sign may already be a digit, so it is judged in the same
            // call.
            [[fallthrough]];
        case CPhase::Digits:
            if (byte < '0' || byte > '9') {
                m_phase = CPhase::Done;
                return;
            }
            // The cap is one past the 32-bit maximum, so that -2147483648 is still reached
            // exactly; 2147483648 without a sign is clamped to 2147483647 in EndLine.
            m_nMagnitude = std::min(m_nMagnitude * 10 + (byte - '0'), kSaturated);
            return;
        case CPhase::Done:
            return;
    }
}

void CDialOriginParser::EndLine() {
    const std::int64_t value = m_bNegative ? -m_nMagnitude : m_nMagnitude;
    m_values[m_nLine] = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    ++m_nLine;
    m_phase = CPhase::Space;
    m_bNegative = false;
    m_nMagnitude = 0;
}

bool CDialOriginParser::Feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        // Tested before each byte, as a third EndLine would write past m_values.
        if (m_bEnded || m_nLine == 2) {
            return false;
        }
        if (byte == kEndOfContent) {
            m_bEnded = true;
            return false;
        }
        // A CR held back, perhaps from the previous piece, is settled first: "1\r2\n" gives 1,
        // because the CR ends the number.
        if (m_bPendingCr) {
            m_bPendingCr = false;
            if (byte != '\n') {
                Take('\r');
            }
        }
        if (byte == '\r') {
            // Only the next byte tells whether this is half of a line end.
            m_bPendingCr = true;
        } else if (byte == '\n') {
            EndLine();
        } else {
            Take(byte);
        }
    }
    return !m_bEnded && m_nLine < 2;
}

CDialOrigin CDialOriginParser::Finish() {
    if (m_nLine < 2) {
        if (m_bPendingCr) {
            Take('\r');
            m_bPendingCr = false;
        }
        EndLine();
    }
    // Lines that the file lacks count as 0: "5" alone gives (5, 0).
    while (m_nLine < 2) {
        EndLine();
    }
    return {m_values[0], m_values[1]};
}

std::string DayDialName(int dayCount) {
    char name[16];
    std::snprintf(name, sizeof name, "hi%02d.bmp", dayCount);
    return name;
}

std::array<std::string, 6> DialPictureNames() {
    return {kMonthDialName,  DayDialName(28), DayDialName(29),
            DayDialName(30), DayDialName(31), kWeekdayDialName};
}

CDial DialOfPicture(const std::string& name) {
    return name == kMonthDialName     ? CDial::Month
           : name == kWeekdayDialName ? CDial::Weekday
                                      : CDial::Day;
}

CDialOrigin ParseDialOrigin(std::span<const std::uint8_t> content) {
    CDialOriginParser parser;
    parser.Feed(content);
    return parser.Finish();
}

std::optional<CHeldPlacement> ReadDialOrigin(IPlatform& platform, const std::string& moduleDir) {
    std::string path = platform.CompanionFile(moduleDir, kPlacementFileName);
    std::unique_ptr<IReadableFile> file = platform.OpenExclusive(path);
    if (!file) {
        return std::nullopt;
    }
    CDialOriginParser parser;
    std::array<std::uint8_t, 64 * 1024> buffer;
    for (;;) {
        const std::optional<std::size_t> count = file->Read(buffer);
        if (!count) {
            return std::nullopt;
        }
        // A count of 0 is the end of the file; Feed returning false spares reading the rest.
        if (*count == 0 || !parser.Feed(std::span(buffer).first(*count))) {
            break;
        }
    }
    return CHeldPlacement{parser.Finish(), std::move(file), std::move(path)};
}
