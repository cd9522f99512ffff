// SPDX-License-Identifier: MIT
#include "wallpaper/xfce_wallpaper_choice.h"

#include <string_view>

#include "wallpaper/config_text.h"

namespace {

// One backdrop image of the channel: the monitor by its connector name, the workspace from 0.
struct CBackdropImage {
    std::string property;
    std::string monitor;
    int workspace = 0;
    std::string value;
};

// Takes "/backdrop/screen0/monitor<connector>/workspace<N>/last-image" apart. Since GTK 3 the
// desktop has only screen 0; monitors are named by their connector.
std::optional<CBackdropImage> ParseImageProperty(std::string_view property) {
    constexpr std::string_view kPrefix = "/backdrop/screen0/monitor";
    constexpr std::string_view kWorkspace = "/workspace";
    constexpr std::string_view kSuffix = "/last-image";
    if (!property.starts_with(kPrefix) || !property.ends_with(kSuffix)) {
        return std::nullopt;
    }
    std::string_view rest = property.substr(kPrefix.size());
    rest.remove_suffix(kSuffix.size());
    const std::size_t slash = rest.find('/');
    if (slash == 0 || slash == std::string_view::npos ||
        !rest.substr(slash).starts_with(kWorkspace)) {
        return std::nullopt;
    }
    const std::optional<int> workspace = ParseWholeInteger(rest.substr(slash + kWorkspace.size()));
    if (!workspace || *workspace < 0) {
        return std::nullopt;
    }
    CBackdropImage image;
    image.property = property;
    image.monitor = rest.substr(0, slash);
    image.workspace = *workspace;
    return image;
}

// The image properties among the channel's, in order of their names.
std::vector<CBackdropImage> BackdropImages(const CXfceBackdropProperties& properties) {
    std::vector<CBackdropImage> images;
    for (const auto& [property, value] : properties.strings) {
        if (std::optional<CBackdropImage> image = ParseImageProperty(property)) {
            image->value = value;
            images.push_back(std::move(*image));
        }
    }
    return images;
}

// The workspace whose backdrop is on screen. In single-workspace mode, xfdesktop's default,
// every workspace shows the backdrop of one chosen workspace. Otherwise it is the workspace that
// the window manager announces; where none does, the lowest workspace that has an image.
std::optional<int> ShownWorkspace(const CXfceBackdropProperties& properties,
                                  const std::vector<CBackdropImage>& images,
                                  const std::optional<CXScreenState>& screen) {
    const auto singleMode = properties.booleans.find("/backdrop/single-workspace-mode");
    if (singleMode == properties.booleans.end() || singleMode->second) {
        const auto number = properties.integers.find("/backdrop/single-workspace-number");
        return number == properties.integers.end() ? 0 : number->second;
    }
    if (screen && screen->currentWorkspace) {
        return screen->currentWorkspace;
    }
    std::optional<int> lowest;
    for (const CBackdropImage& image : images) {
        if (!lowest || image.workspace < *lowest) {
            lowest = image.workspace;
        }
    }
    return lowest;
}

// The image of the shown workspace on the monitor that the user looks at first: the primary
// output, else another active one, in the server's order. Where the X server cannot tell (no
// display, or only monitors that are no longer connected have images), the monitor whose name
// sorts first.
const CBackdropImage* ShownImage(const CXfceBackdropProperties& properties,
                                 const std::vector<CBackdropImage>& images,
                                 const std::optional<CXScreenState>& screen) {
    const std::optional<int> workspace = ShownWorkspace(properties, images, screen);
    if (!workspace) {
        return nullptr;
    }
    std::vector<const CBackdropImage*> candidates;
    for (const CBackdropImage& image : images) {
        if (image.workspace == *workspace) {
            candidates.push_back(&image);
        }
    }
    if (screen) {
        for (const std::string& output : screen->activeOutputs) {
            for (const CBackdropImage* image : candidates) {
                if (image->monitor == output) {
                    return image;
                }
            }
        }
    }
    return candidates.empty() ? nullptr : candidates.front();
}

}  // namespace

std::optional<CXfceWallpaperChoice> ChooseXfceWallpaper(
    const CXfceBackdropProperties& properties, const std::optional<CXScreenState>& screen) {
    const std::vector<CBackdropImage> images = BackdropImages(properties);
    const CBackdropImage* shown = ShownImage(properties, images, screen);
    if (shown == nullptr) {
        return std::nullopt;
    }
    // Image style 0 shows no image, whatever last-image still names.
    std::string styleProperty = shown->property;
    styleProperty.replace(styleProperty.rfind('/'), std::string::npos, "/image-style");
    const auto style = properties.integers.find(styleProperty);
    if (style != properties.integers.end() && style->second == 0) {
        return std::nullopt;
    }
    CXfceWallpaperChoice choice{shown->property, shown->value, {}};
    for (const CBackdropImage& image : images) {
        if (image.value == choice.path) {
            choice.sameFileProperties.push_back(image.property);
        }
    }
    return choice;
}
