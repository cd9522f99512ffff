#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

// What a backend keeps of a read of its setting for showing the file again: the value as it was
// stored, and where.
class IWallpaperSource {
public:
    virtual ~IWallpaperSource() = default;
};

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

private:
    std::string m_strPath;
    std::shared_ptr<const IWallpaperSource> m_pSource;
};

// One desktop's wallpaper setting: which image file it shows, and showing a file again after it
// was rewritten, keeping the path as the user's setting. The pass applies the path it read;
// another path is stored in the setting's own form.
class IDesktopSetting {
public:
    virtual ~IDesktopSetting() = default;
    virtual std::optional<CWallpaperReading> ReadWallpaperPath() = 0;
    virtual void ApplyWallpaper(const CWallpaperReading& reading, const std::string& path) = 0;
};
