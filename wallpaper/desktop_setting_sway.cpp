// SPDX-License-Identifier: MIT
#include "wallpaper/desktop_setting_sway.h"

#include <glob.h>
#include <json-glib/json-glib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/process_posix.h"
#include "files/small_file.h"
#include "wallpaper/config_text.h"
#include "wallpaper/glib_handles.h"
#include "wallpaper/sway_command.h"
#include "wallpaper/sway_config.h"

extern char** environ;

namespace {

// sway answers its socket at once; one that does not is not running.
constexpr std::chrono::seconds kSwaymsgTimeLimit{5};

using CParserPtr = std::unique_ptr<JsonParser, CObjectUnref>;

struct COutput {
    std::string name;
    // "make model serial", as configurations may name an output.
    std::string identifier;
    bool focused = false;
    // The size in pixels of the picture that the background program draws for it; 0 where
    // sway does not tell.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Where it lies in sway's layout, in its own units.
    std::int32_t x = 0;
    std::int32_t y = 0;
};

std::map<std::string, std::string> Environment() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const std::size_t equals = variable.find('=');
        if (equals != std::string_view::npos) {
            environment.emplace(variable.substr(0, equals), variable.substr(equals + 1));
        }
    }
    return environment;
}

bool IsRegularFile(const std::string& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) != FALSE;
}

// The files sway looks for, in its order, when it is not told which configuration to read.
std::vector<std::string> ConfigCandidates(const std::map<std::string, std::string>& environment) {
    std::vector<std::string> candidates;
    auto variable = [&environment](const char* name) {
        const auto found = environment.find(name);
        return found != environment.end() ? found->second : std::string();
    };
    const std::string home = variable("HOME");
    const std::optional<std::string> configFolder =
        UserConfigFolder(variable("XDG_CONFIG_HOME"), home);
    if (!home.empty()) {
        candidates.push_back(home + "/.sway/config");
    }
    if (configFolder) {
        candidates.push_back(*configFolder + "/sway/config");
    }
    if (!home.empty()) {
        candidates.push_back(home + "/.i3/config");
    }
    if (configFolder) {
        candidates.push_back(*configFolder + "/i3/config");
    }
    candidates.emplace_back("/etc/sway/config");
    candidates.emplace_back("/etc/i3/config");
    return candidates;
}

JsonNode* ParseJson(JsonParser* parser, const std::string& text) {
    if (!json_parser_load_from_data(parser, text.c_str(), static_cast<gssize>(text.size()),
                                    nullptr)) {
        return nullptr;
    }
    return json_parser_get_root(parser);
}

std::string MemberText(JsonObject* object, const char* name) {
    JsonNode* node = json_object_get_member(object, name);
    if (node == nullptr || !JSON_NODE_HOLDS_VALUE(node) ||
        json_node_get_value_type(node) != G_TYPE_STRING) {
        return {};
    }
    return json_node_get_string(node);
}

bool MemberFlag(JsonObject* object, const char* name) {
    JsonNode* node = json_object_get_member(object, name);
    return node != nullptr && JSON_NODE_HOLDS_VALUE(node) &&
           json_node_get_value_type(node) == G_TYPE_BOOLEAN && json_node_get_boolean(node);
}

double MemberNumber(JsonObject* object, const char* name, double fallback) {
    JsonNode* node = json_object_get_member(object, name);
    if (node == nullptr || !JSON_NODE_HOLDS_VALUE(node)) {
        return fallback;
    }
    const GType type = json_node_get_value_type(node);
    return type == G_TYPE_INT64 || type == G_TYPE_DOUBLE ? json_node_get_double(node) : fallback;
}

// The background program draws into a buffer of the output's size in its own units (the mode
// turned as the output is, divided by the scale, the fraction dropped) times the scale rounded
// up, which the compositor then shows on the mode's pixels. A picture is laid out in that buffer.
void ReadPictureSize(JsonObject* object, COutput& output) {
    JsonNode* mode = json_object_get_member(object, "current_mode");
    if (mode == nullptr || !JSON_NODE_HOLDS_OBJECT(mode)) {
        return;
    }
    JsonObject* modeObject = json_node_get_object(mode);
    double width = MemberNumber(modeObject, "width", 0);
    double height = MemberNumber(modeObject, "height", 0);
    const std::string transform = MemberText(object, "transform");
    if (transform.ends_with("90") || transform.ends_with("270")) {
        std::swap(width, height);
    }
    const double scale = MemberNumber(object, "scale", 1);
    if (width < 1 || height < 1 || width > 1e6 || height > 1e6 || !(scale > 0) || scale > 100) {
        return;
    }
    const double bufferScale = std::ceil(scale);
    output.width = static_cast<std::int32_t>(std::floor(width / scale) * bufferScale);
    output.height = static_cast<std::int32_t>(std::floor(height / scale) * bufferScale);
}

// The text of the configuration that the running sway loaded, which may not be the file it
// would find by itself.
std::optional<std::string> RunningConfigText() {
    const std::optional<std::string> reply =
        RunProgramForOutput({"swaymsg", "-t", "get_config", "--raw"}, kSwaymsgTimeLimit);
    if (!reply) {
        return std::nullopt;
    }
    CParserPtr parser(json_parser_new());
    JsonNode* root = ParseJson(parser.get(), *reply);
    if (root == nullptr || !JSON_NODE_HOLDS_OBJECT(root) ||
        !json_object_has_member(json_node_get_object(root), "config")) {
        return std::nullopt;
    }
    return MemberText(json_node_get_object(root), "config");
}

// The outputs that show a picture now; empty when sway cannot be asked.
std::vector<COutput> ActiveOutputs() {
    std::vector<COutput> outputs;
    const std::optional<std::string> reply =
        RunProgramForOutput({"swaymsg", "-t", "get_outputs", "--raw"}, kSwaymsgTimeLimit);
    if (!reply) {
        return outputs;
    }
    CParserPtr parser(json_parser_new());
    JsonNode* root = ParseJson(parser.get(), *reply);
    if (root == nullptr || !JSON_NODE_HOLDS_ARRAY(root)) {
        return outputs;
    }
    JsonArray* array = json_node_get_array(root);
    for (guint i = 0; i < json_array_get_length(array); ++i) {
        JsonNode* element = json_array_get_element(array, i);
        if (!JSON_NODE_HOLDS_OBJECT(element)) {
            continue;
        }
        JsonObject* object = json_node_get_object(element);
        if (!MemberFlag(object, "active")) {
            continue;
        }
        COutput output;
        output.name = MemberText(object, "name");
        output.identifier = MemberText(object, "make") + " " + MemberText(object, "model") + " " +
                            MemberText(object, "serial");
        output.focused = MemberFlag(object, "focused");
        ReadPictureSize(object, output);
        if (JsonNode* rect = json_object_get_member(object, "rect");
            rect != nullptr && JSON_NODE_HOLDS_OBJECT(rect)) {
            JsonObject* rectObject = json_node_get_object(rect);
            const double x = MemberNumber(rectObject, "x", 0);
            const double y = MemberNumber(rectObject, "y", 0);
            if (std::abs(x) <= 1e6 && std::abs(y) <= 1e6) {
                output.x = static_cast<std::int32_t>(x);
                output.y = static_cast<std::int32_t>(y);
            }
        }
        if (!output.name.empty()) {
            outputs.push_back(std::move(output));
        }
    }
    return outputs;
}

// sway has no primary output: the one the user looks at is the focused one, else the first.
// An output that the user chose goes before both while it is active.
const COutput* ShownOutput(const std::vector<COutput>& outputs, const std::string& chosen) {
    const COutput* shown = nullptr;
    for (const COutput& output : outputs) {
        if (!chosen.empty() && output.name == chosen) {
            return &output;
        }
        if (shown == nullptr || (output.focused && !shown->focused)) {
            shown = &output;
        }
    }
    return shown;
}

std::vector<std::pair<std::string, std::string>> ReadIncluded(const std::string& pattern) {
    std::vector<std::pair<std::string, std::string>> files;
    glob_t matches{};
    if (glob(pattern.c_str(), 0, nullptr, &matches) == 0) {
        for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
            const std::string path = matches.gl_pathv[i];
            if (!IsRegularFile(path)) {
                continue;
            }
            if (std::optional<std::string> text = ReadSmallFile(path, kMaxSettingsFileBytes)) {
                files.emplace_back(path, std::move(*text));
            }
        }
    }
    globfree(&matches);
    return files;
}

// The output that was read and the scaling mode it shows its background in; the output as the
// configuration's command names it; the size of the picture drawn for the output.
struct CSwaySource final : IWallpaperSource {
    std::string m_strOutput;
    std::string m_strMode;
    std::string m_strConfigOutput;
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
};

class CSwayDesktopSetting final : public IDesktopSetting {
public:
    std::optional<CWallpaperReading> ReadWallpaperPath() override {
        CSwayConfigContext context;
        context.environment = Environment();
        context.readIncluded = ReadIncluded;
        context.fileExists = [](const std::string& path) {
            return access(path.c_str(), F_OK) == 0;
        };

        const std::vector<std::string> candidates = ConfigCandidates(context.environment);
        std::optional<std::string> configPath;
        for (const std::string& candidate : candidates) {
            if (IsRegularFile(candidate)) {
                configPath = candidate;
                break;
            }
        }
        std::optional<std::string> text = RunningConfigText();
        if (!text && configPath) {
            text = ReadSmallFile(*configPath, kMaxSettingsFileBytes);
        }
        if (!text) {
            return std::nullopt;
        }
        // Relative names in the running configuration are taken from the folder of the file
        // sway would have found; the running one does not tell its own.
        const std::vector<CSwayBackground> backgrounds = ReadSwayBackgrounds(
            *text, configPath.value_or(candidates.size() > 1 ? candidates[1] : candidates.front()),
            context);

        const std::vector<COutput> outputs = ActiveOutputs();
        const COutput* shown = ShownOutput(outputs, m_strChosenOutput);
        // The last command for an output decides what it shows: a later "output *" overrides
        // a named output's background, and a later named one overrides "*".
        const CSwayBackground* chosen = nullptr;
        for (const CSwayBackground& background : backgrounds) {
            if (shown == nullptr || background.output == "*" || background.output == shown->name ||
                background.output == shown->identifier) {
                chosen = &background;
            }
        }
        if (chosen == nullptr || chosen->path.empty()) {
            return std::nullopt;
        }
        auto source = std::make_shared<CSwaySource>();
        source->m_strOutput = shown != nullptr ? shown->name : chosen->output;
        source->m_strMode = chosen->mode;
        source->m_strConfigOutput = chosen->output;
        if (shown != nullptr) {
            source->m_nWidth = shown->width;
            source->m_nHeight = shown->height;
        }
        return CWallpaperReading(chosen->path, std::move(source));
    }

    // sway starts its background program again for every background command, which opens the
    // file anew, so the same command shows the rewritten picture. It goes to the output that
    // was read rather than "*", which would give every output this picture. A configuration
    // that gives the output another background by now, once sway has loaded it, holds the
    // choice of the user, and is left alone; sway tells nobody of a background command given
    // on its socket, which no reading can see.
    void ApplyWallpaper(const CWallpaperReading& reading, const std::string& path) override {
        const CSwaySource* source = reading.Source<CSwaySource>();
        if (source == nullptr || source->m_strMode.empty()) {
            return;
        }
        // sway has no compare-and-set: a reload between this reading and the command is still
        // overwritten.
        const std::optional<CWallpaperReading> now = ReadWallpaperPath();
        const CSwaySource* current = now ? now->Source<CSwaySource>() : nullptr;
        if (current == nullptr || now->Path() != reading.Path() ||
            current->m_strOutput != source->m_strOutput ||
            current->m_strMode != source->m_strMode) {
            return;
        }
        if (const std::optional<std::vector<std::string>> command =
                SwayBackgroundCommand(source->m_strOutput, path, source->m_strMode)) {
            RunProgram(*command, kSwaymsgTimeLimit);
        }
    }

    CSettingFacts SettingFacts(const CWallpaperReading& reading) const override {
        CSettingFacts facts;
        const CSwaySource* source = reading.Source<CSwaySource>();
        if (source == nullptr) {
            return facts;
        }
        facts.setting = "the configuration's output " + source->m_strConfigOutput + " bg, on " +
                        source->m_strOutput;
        static constexpr struct {
            const char* mode;
            CFitMode fit;
        } kModes[] = {{"stretch", CFitMode::Stretch},
                      {"fit", CFitMode::Fit},
                      {"fill", CFitMode::Zoom},
                      {"center", CFitMode::Centre},
                      {"tile", CFitMode::Tile}};
        CStringPtr mode(g_ascii_strdown(source->m_strMode.c_str(), -1));
        facts.fitName = mode.get();
        for (const auto& entry : kModes) {
            if (facts.fitName == entry.mode) {
                facts.fit = entry.fit;
            }
        }
        facts.screenWidth = source->m_nWidth;
        facts.screenHeight = source->m_nHeight;
        return facts;
    }

    // The running session shows the picture on the output that was read; the configuration is
    // the user's and stays as it is, so a reload brings the picture that it names back.
    bool SetWallpaperPath(const CWallpaperReading& reading, const std::string& path) override {
        const CSwaySource* source = reading.Source<CSwaySource>();
        if (source == nullptr || source->m_strMode.empty()) {
            return false;
        }
        const std::optional<std::vector<std::string>> command =
            SwayBackgroundCommand(source->m_strOutput, path, source->m_strMode);
        return command && RunProgram(*command, kSwaymsgTimeLimit);
    }

    std::string ConfigurationLine(const CWallpaperReading& reading,
                                  const std::string& path) const override {
        const CSwaySource* source = reading.Source<CSwaySource>();
        if (source == nullptr || source->m_strMode.empty()) {
            return {};
        }
        return SwayBackgroundConfigLine(source->m_strConfigOutput, path, source->m_strMode)
            .value_or("");
    }

    void ChooseOutput(const std::string& name) override { m_strChosenOutput = name; }

private:
    std::string m_strChosenOutput;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IDesktopSetting* CalendarDialsSwaySetting() {
    return new CSwayDesktopSetting();
}

extern "C" __attribute__((visibility("default"))) bool CalendarDialsReadSwayOutputs(
    std::vector<CSessionOutput>* outputs) {
    const std::vector<COutput> active = ActiveOutputs();
    if (active.empty()) {
        return false;
    }
    const COutput* shown = ShownOutput(active, "");
    outputs->clear();
    for (const COutput& output : active) {
        CSessionOutput each;
        each.name = output.name;
        each.x = output.x;
        each.y = output.y;
        each.width = output.width;
        each.height = output.height;
        each.primary = &output == shown;
        if (each.primary) {
            outputs->insert(outputs->begin(), std::move(each));
        } else {
            outputs->push_back(std::move(each));
        }
    }
    return true;
}
