// SPDX-License-Identifier: MIT
#include "wallpaper/fehbg_script.h"

#include <algorithm>
#include <array>

namespace {

// Characters that a shell would act on where they stand unquoted in a word.
constexpr std::string_view kShellOperators = ";&|<>()`$*?[";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits one command off the front of the script into its words, as a POSIX shell would read
// them, and moves past it. Empty for a line that holds only a comment or nothing; nothing when
// the shell would expand or run anything beyond plain words.
class CShellWords {
public:
    CShellWords(std::string_view script, std::string_view home)
        : m_strScript(script), m_strHome(home) {}

    bool AtEnd() const { return m_nPos >= m_strScript.size(); }

    std::optional<std::vector<std::string>> NextCommand() {
        std::vector<std::string> words;
        std::string word;
        bool inWord = false;
        while (m_nPos < m_strScript.size()) {
            const char c = m_strScript[m_nPos];
            if (c == '\n') {
                ++m_nPos;
                break;
            }
            if (IsBlank(c)) {
                ++m_nPos;
                if (inWord) {
                    words.push_back(std::move(word));
                    word.clear();
                    inWord = false;
                }
                continue;
            }
            if (c == '#' && !inWord) {
                SkipToLineEnd();
                continue;
            }
            if (c == '~' && !inWord) {
                // Another user's home (~name) is not looked up.
                if (m_strHome.empty() || !TildeEndsHere(m_nPos + 1)) {
                    return std::nullopt;
                }
                word += m_strHome;
                inWord = true;
                ++m_nPos;
                continue;
            }
            inWord = true;
            if (c == '\'') {
                const std::size_t end = m_strScript.find('\'', m_nPos + 1);
                if (end == std::string_view::npos) {
                    return std::nullopt;
                }
                word += m_strScript.substr(m_nPos + 1, end - m_nPos - 1);
                m_nPos = end + 1;
            } else if (c == '"') {
                if (!ReadDoubleQuoted(word)) {
                    return std::nullopt;
                }
            } else if (c == '\\') {
                if (m_nPos + 1 >= m_strScript.size()) {
                    return std::nullopt;
                }
                // A backslash before a line end joins the lines.
                if (m_strScript[m_nPos + 1] != '\n') {
                    word += m_strScript[m_nPos + 1];
                } else if (word.empty()) {
                    inWord = false;
                }
                m_nPos += 2;
            } else if (kShellOperators.find(c) != std::string_view::npos) {
                return std::nullopt;
            } else {
                word += c;
                ++m_nPos;
            }
        }
        if (inWord) {
            words.push_back(std::move(word));
        }
        return words;
    }

private:
    void SkipToLineEnd() {
        const std::size_t end = m_strScript.find('\n', m_nPos);
        m_nPos = end == std::string_view::npos ? m_strScript.size() : end;
    }

    bool TildeEndsHere(std::size_t next) const {
        return next >= m_strScript.size() || m_strScript[next] == '/' ||
               IsBlank(m_strScript[next]) || m_strScript[next] == '\n';
    }

    // Inside double quotes a backslash quotes only $ ` " \ and the line end; an unquoted $ or `
    // would expand.
    bool ReadDoubleQuoted(std::string& word) {
        for (std::size_t i = m_nPos + 1; i < m_strScript.size(); ++i) {
            const char c = m_strScript[i];
            if (c == '"') {
                m_nPos = i + 1;
                return true;
            }
            if (c == '$' || c == '`') {
                return false;
            }
            if (c == '\\' && i + 1 < m_strScript.size() &&
                std::string_view("$`\"\\\n").find(m_strScript[i + 1]) != std::string_view::npos) {
                if (m_strScript[i + 1] != '\n') {
                    word += m_strScript[i + 1];
                }
                ++i;
                continue;
            }
            word += c;
        }
        return false;
    }

    std::string_view m_strScript;
    std::string_view m_strHome;
    std::size_t m_nPos = 0;
};

bool IsFehProgram(std::string_view word) {
    return word == "feh" || word.ends_with("/feh");
}

constexpr std::array<std::string_view, 5> kModes = {"--bg-center", "--bg-fill", "--bg-max",
                                                    "--bg-scale", "--bg-tile"};
// Options that feh writes into the script along with the mode, and which take a value.
constexpr std::array<std::string_view, 2> kValueOptions = {"--image-bg", "--xinerama-index"};

bool Contains(const auto& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

std::optional<CFehBackground> ParseFehCommand(const std::vector<std::string>& words) {
    CFehBackground background;
    bool onlyImages = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (onlyImages || word.empty() || word[0] != '-' || word == "-") {
            background.images.push_back(word);
        } else if (word == "--") {
            onlyImages = true;
        } else if (Contains(kModes, word)) {
            background.mode = word;
        } else if (word == "--no-fehbg") {
            // Applied again without rewriting the script in any case.
        } else if (word == "--no-xinerama") {
            background.options.push_back(word);
        } else if (Contains(kValueOptions, word)) {
            if (i + 1 >= words.size()) {
                return std::nullopt;
            }
            background.options.push_back(word);
            background.options.push_back(words[++i]);
        } else if (const std::size_t equals = word.find('=');
                   equals != std::string::npos && Contains(kValueOptions, word.substr(0, equals))) {
            background.options.push_back(word);
        } else {
            return std::nullopt;
        }
    }
    if (background.mode.empty() || background.images.empty()) {
        return std::nullopt;
    }
    return background;
}

}  // namespace

std::optional<CFehBackground> ParseFehbgScript(std::string_view script, std::string_view home) {
    CShellWords reader(script, home);
    while (!reader.AtEnd()) {
        std::optional<std::vector<std::string>> words = reader.NextCommand();
        if (!words) {
            return std::nullopt;
        }
        if (words->empty()) {
            continue;
        }
        if (!IsFehProgram(words->front())) {
            return std::nullopt;
        }
        return ParseFehCommand(*words);
    }
    return std::nullopt;
}

std::vector<std::string> FehArguments(const CFehBackground& background,
                                      const std::string& firstImage) {
    std::vector<std::string> arguments = {"feh", "--no-fehbg", background.mode};
    arguments.insert(arguments.end(), background.options.begin(), background.options.end());
    // Images after "--", so that a name beginning with a dash stays an image.
    arguments.push_back("--");
    arguments.push_back(firstImage);
    arguments.insert(arguments.end(), background.images.begin() + 1, background.images.end());
    return arguments;
}
