// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/placement_file.h"
#include "tests/support/spawn.h"
#include "tests/test_files.h"

// Waits for a started run of the program for at most `limit`; one that is still running then
// is killed.
CRunResult WaitForRun(pid_t pid, std::chrono::milliseconds limit);

// Runs a helper program found on PATH with the given environment and returns its standard
// output, or nothing when it cannot be run or fails.
std::optional<std::string> RunForOutput(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment);

// The program as a user's session runs it, set up in a folder of its own: a program folder with
// the built executable, the shipped dial pictures and a placement file; a pictures folder with
// the wallpaper; a GSettings store of its own (the keyfile backend) on the GNOME desktop, and a
// fixed date and time zone, so that every run stamps the same picture. A test may put dial
// pictures, wallpapers and placement files of its own in the folders.
class CProgramSandbox {
public:
    static constexpr CDialOrigin kOrigin{17, 29};

    // Everything goes in a new folder under `baseFolder`, or under the temporary folder when it
    // is empty. Ready() says whether that worked; Problem() says why not.
    explicit CProgramSandbox(const std::string& baseFolder = "");
    ~CProgramSandbox();
    CProgramSandbox(const CProgramSandbox&) = delete;
    CProgramSandbox& operator=(const CProgramSandbox&) = delete;

    bool Ready() const { return m_strProblem.empty(); }
    const std::string& Problem() const { return m_strProblem; }

    const std::string& Root() const { return m_strRoot; }
    const std::string& ProgramFolder() const { return m_strProgram; }
    const std::string& PicturesFolder() const { return m_strPictures; }
    // XDG_CONFIG_HOME, which holds the settings store and the user's own folder.
    const std::string& ConfigFolder() const { return m_strConfig; }
    // The wallpaper that the setting names at first: pictures/wall.bmp.
    std::string Wallpaper() const { return m_strPictures + "/wall.bmp"; }
    std::string PlacementFile() const { return m_strProgram + "/dialset.def"; }

    // Names a path, exactly as given, in the desktop's wallpaper setting.
    bool SetWallpaperSetting(const std::string& path);
    // The settings store's file as it is on disk: a write of any setting replaces it.
    std::optional<std::vector<std::uint8_t>> StoreBytes() const;
    std::uint64_t StoreFileIndex() const;

    // The environment of the program and of the settings tool: the sandbox's own folders,
    // the GNOME desktop, UTC and the fixed date, with the changes of SetVariable().
    std::vector<std::string> Environment() const;
    // Sets a variable of the environment from now on, or with no value takes it out.
    void SetVariable(const std::string& name, std::optional<std::string> value);
    // Starts the program with its output discarded, under a wrapper program found on PATH
    // when one is given (its arguments, the program's path follows them); -1 when it cannot be
    // started. `extra` sets variables of its environment; an LD_PRELOAD among them adds its
    // libraries after faketime's.
    pid_t Start(const std::vector<std::string>& wrapper = {},
                const std::vector<std::string>& extra = {}) const;
    CRunResult Run(std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
    // Runs the program with these arguments and variables, as Start() does, and keeps what it
    // writes on its standard output and error.
    CRunResult RunWithOutput(const std::vector<std::string>& arguments = {},
                             const std::vector<std::string>& extra = {},
                             std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

private:
    std::string m_strProblem;
    std::string m_strRoot;
    std::string m_strProgram;
    std::string m_strPictures;
    std::string m_strConfig;
    std::string m_strFakeTimeLibrary;
    std::map<std::string, std::optional<std::string>> m_mapVariables;

    CSpawnRequest Request(const std::vector<std::string>& wrapper,
                          const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extra) const;
};

// A step of a run: the kind of call and the shell pattern of its file's last name, as
// tests/support/hold_at_call.cpp takes them, and which of the matching calls it is.
struct CHoldPoint {
    std::string call;
    std::string name;
    int occurrence = 1;
};

// A run of the program that stops just before the call at a hold point and stands there until
// it is released or killed: what a test does meanwhile happens at exactly that step of the run.
class CHeldRun {
public:
    CHeldRun(const CProgramSandbox& sandbox, const CHoldPoint& at);
    ~CHeldRun();
    CHeldRun(const CHeldRun&) = delete;
    CHeldRun& operator=(const CHeldRun&) = delete;

    pid_t Pid() const { return m_pid; }
    // Waits until the run stands at the call. Empty then, else why it does not: it could not
    // be started, it ended first, or it did not get there within the limit.
    std::string WaitUntilHeld(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // "CALL PATH": the call that the run stands at and its file.
    const std::string& HeldAt() const { return m_strHeldAt; }
    // Lets the run go on and waits for its end.
    CRunResult Finish(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Ends the run where it stands.
    CRunResult Kill();

private:
    void Release();

    std::string m_strFolder;
    std::string m_strHeldAt;
    std::string m_strPending;
    int m_fdReached = -1;
    int m_fdRelease = -1;
    pid_t m_pid = -1;
    bool m_bEnded = false;
};

// A folder in memory (/dev/shm) where the system has one, else empty for the temporary folder:
// tests that rewrite large wallpapers many times then measure the program rather than the disk.
std::string MemoryBackedFolder();

// A BMP file of a picture whose pixels all differ from their neighbours, so that a shifted, cut
// or mixed picture never equals it.
std::vector<std::uint8_t> TestWallpaperBytes(std::int32_t width, std::int32_t height);

// What a whole run writes over a wallpaper of these bytes with a plain placement file of this
// origin: the new picture that a test expects. The run has a sandbox of its own.
std::optional<std::vector<std::uint8_t>> StampedByARun(
    const std::vector<std::uint8_t>& wallpaper, CDialOrigin origin = CProgramSandbox::kOrigin);

// The names in a folder that the program's replacement of a file gives its temporary files.
std::vector<std::string> TemporaryFilesIn(const std::string& folder);

// A whole file, read in one piece: the wallpapers here take tens of megabytes. Empty when it
// cannot be read.
std::vector<std::uint8_t> FileContent(const std::string& path);

// Writes a file under a temporary name beside it and renames it into place, so that nobody sees
// it half written.
bool PutFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);
