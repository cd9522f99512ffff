// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A configuration file in the INI dialect of the KDE frameworks: groups named by one or more
// bracketed names ("[Containments][1][Wallpaper]"), keys that may carry a locale or flags in
// brackets ("Name[de]", "Image[$e]"), and values with backslash escapes.
class CKConfigFile {
public:
    using CGroupName = std::vector<std::string>;

    static CKConfigFile Parse(std::string_view text);

    // The unlocalised value of a key. A value that asks for shell expansion ("[$e]") counts as
    // absent: nothing here expands it.
    std::optional<std::string> Value(const CGroupName& group, std::string_view key) const;
    // Every group that holds at least one key, in order of their names.
    std::vector<CGroupName> Groups() const;

private:
    // Expansion-flagged keys are kept with no value, so that they hide an earlier plain one.
    std::map<CGroupName, std::map<std::string, std::optional<std::string>, std::less<>>>
        m_mapGroups;
};
