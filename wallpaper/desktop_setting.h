// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a backend keeps of a read of its setting for showing the file again: the value as it was
// stored, and where.
class IWallpaperSource {
public:
    virtual ~IWallpaperSource() = default;
};

class IDesktopSetting;

// One read of a wallpaper setting: the path, and what the backend that read it needs to show the
// file again. Applying takes a reading, so that nothing can be applied that was not read first.
class CWallpaperReading {
public:
    explicit CWallpaperReading(std::string path,
                               std::shared_ptr<const IWallpaperSource> source = nullptr)
        : m_strPath(std::move(path)), m_pSource(std::move(source)) {}

    const std::string& Path() const { return m_strPath; }
    // The backend's own record, or null where the reading came from another backend.
    template <class TSource>
    const TSource* Source() const {
        return dynamic_cast<const TSource*>(m_pSource.get());
    }

    // The backend that gave the reading, which shows the file again; kept with the reading, so
    // that whoever holds a reading can apply it and nothing else has to remember the backend.
    // Null until the one who made the backend attaches it.
    IDesktopSetting* Backend() const { return m_pBackend.get(); }
    CWallpaperReading WithBackend(std::shared_ptr<IDesktopSetting> backend) && {
        for (CWallpaperReading& other : m_others) {
            other = std::move(other).WithBackend(backend);
        }
        m_pBackend = std::move(backend);
        return std::move(*this);
    }

    // The other pictures of the same setting, which the desktop shows in place of this one at
    // another time (GNOME's picture of the other style), each a reading of its own from the
    // same backend; none where the setting names one picture. Whether they name the same file
    // as this one is for the reader to find out.
    const std::vector<CWallpaperReading>& Others() const { return m_others; }
    CWallpaperReading WithOthers(std::vector<CWallpaperReading> others) && {
        m_others = std::move(others);
        return std::move(*this);
    }

private:
    std::string m_strPath;
    std::shared_ptr<const IWallpaperSource> m_pSource;
    std::shared_ptr<IDesktopSetting> m_pBackend;
    std::vector<CWallpaperReading> m_others;
};

// How a desktop fits its picture to the screen: scaled to cover it, cut at two sides (Zoom);
// scaled to fit inside it, with bands (Fit); scaled to its size either way (Stretch); unscaled in
// the middle (Centre) or repeated from the top-left corner (Tile); one picture across all
// monitors (Span).
enum class CFitMode { Unknown, Zoom, Fit, Stretch, Centre, Tile, Span };

// What a setting says besides the path, for telling the user: where it is kept, and how the
// desktop fits the picture, in the desktop's own word and as a mode. A desktop that draws the
// picture itself, rather than on an X display, also tells the size in pixels of the screen that
// shows it; 0 where it does not.
struct CSettingFacts {
    std::string setting;
    std::string fitName;
    CFitMode fit = CFitMode::Unknown;
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    // The style in which the desktop shows this picture ("light", "dark"), where it keeps a
    // picture for each; empty where it keeps one.
    std::string style;
};

// One desktop's wallpaper setting: which image file it shows, and showing a file again after it
// was rewritten, keeping the path as the user's setting. The pass applies the path it read;
// another path is stored in the setting's own form.
class IDesktopSetting {
public:
    virtual ~IDesktopSetting() = default;
    virtual std::optional<CWallpaperReading> ReadWallpaperPath() = 0;
    // Where the desktop keeps a picture per output, the reading takes the picture of the output
    // of this name rather than the primary output's, while that output shows one; a desktop that
    // shows one picture on every output, or cannot tell its outputs apart, ignores it.
    virtual void ChooseOutput(const std::string& name) { (void)name; }
    virtual void ApplyWallpaper(const CWallpaperReading& reading, const std::string& path) = 0;

    // Where the setting that gave the reading is kept and how the picture is fitted, as far as
    // this desktop tells.
    virtual CSettingFacts SettingFacts(const CWallpaperReading& reading) const {
        (void)reading;
        return {};
    }
    // Names another picture in the setting that gave the reading, as the user would choose it
    // in the desktop's own settings, and shows it. False where that failed or this backend
    // cannot.
    virtual bool SetWallpaperPath(const CWallpaperReading& reading, const std::string& path) {
        (void)reading;
        (void)path;
        return false;
    }
    // Where SetWallpaperPath lasts only as long as the running session, the line that the user
    // puts into the desktop's configuration, in place of the one that named the picture read, to
    // keep the picture; empty where the setting itself keeps it.
    virtual std::string ConfigurationLine(const CWallpaperReading& reading,
                                          const std::string& path) const {
        (void)reading;
        (void)path;
        return {};
    }
};

// The backend's reading, with the backend attached so that applying needs nothing else; none
// without a backend or a path.
inline std::optional<CWallpaperReading> ReadWallpaperWith(
    std::shared_ptr<IDesktopSetting> backend) {
    std::optional<CWallpaperReading> reading =
        backend ? backend->ReadWallpaperPath() : std::nullopt;
    if (!reading) {
        return std::nullopt;
    }
    return std::move(*reading).WithBackend(std::move(backend));
}

// Shows the file that the reading names again, through the backend that read it.
inline void ApplyReading(const CWallpaperReading& reading) {
    if (IDesktopSetting* backend = reading.Backend()) {
        backend->ApplyWallpaper(reading, reading.Path());
    }
}
