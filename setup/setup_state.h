// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "raster/bitmap.h"

// What calendar-dials-setup keeps of its own, and the one way in which it reads, writes and
// tidies it. In the user's settings folder, beside the companion files that the program reads
// there, `dial-set.txt` records which set the dial pictures are and what they were blended for;
// of a pair of two pictures, one for each style, each picture's own are in the folder of its
// style (PosixStyleFolder), with a `dial-set.txt` of their own.
// In the user's data folder lie the converted copies, each `NAME.bmp` with `NAME.bmp.source`
// naming its original (`NAME.bmp.original` where that is a stamped BMP wallpaper without its
// dials), and `under-dials/`, the original pixels of each place where the program
// stamps a BMP wallpaper.
inline constexpr const char* kDialSetRecordName = "dial-set.txt";
inline constexpr const char* kUnderDialsFolderName = "under-dials/";
inline constexpr const char* kSourceRecordSuffix = ".source";
// Beside a copy of a BMP wallpaper that the program had stamped: the picture without the dials.
inline constexpr const char* kRestoredOriginalSuffix = ".original";

// The largest record and the largest picture file of its own that the setup reads: anything
// larger is not one that it wrote.
inline constexpr std::size_t kMaxRecordBytes = std::size_t{1} << 16;
inline constexpr std::size_t kMaxPictureFileBytes = std::size_t{64} << 20;

// The user's folder for the companion files and the one for converted pictures, as the
// platform names them, each ending in a separator; empty where there is none.
struct CUserFolders {
    std::string settings;
    std::string data;
};

// The folder of a dial set in the program folder, ending in a separator.
std::string DialSetFolder(const std::string& programFolder, std::string_view set);
// The record beside a converted copy that names its original.
std::string SourceRecordPath(const std::string& copy);

// A file of the setup's own, read whole: nothing for a file that is missing, larger than
// `maxBytes`, or not a regular file (a FIFO, a device or a folder is refused without waiting).
std::optional<std::string> ReadStateFile(const std::string& path, std::size_t maxBytes);

// Writes a file of the user's whole, in one step, making its folder first where it is missing:
// the replacement that the program writes the wallpaper with, through a temporary file of its
// own name that is created anew, flushed and renamed over the file.
bool WriteStateFile(const std::string& path, std::string_view content);

// A BMP picture of the setup's own, read and written the same way.
std::optional<CBitmap> ReadBmpStateFile(const std::string& path);
bool WriteBmpStateFile(const std::string& path, const CBitmap& bitmap);

// Makes the folder and the folders above it that are missing. False where a part of it is not
// a folder or cannot be made.
bool MakeFolders(const std::string& folder);

// Removes what a setup or a run that was killed while it wrote left in the user's folders: the
// temporary files whose writers are gone, by the rule of the replacement.
void RemoveLeftovers(const CUserFolders& folders);
