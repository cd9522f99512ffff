// SPDX-License-Identifier: MIT
#include "wallpaper/sway_config.h"

#include <algorithm>
#include <array>
#include <set>

#include "files/ascii_text.h"
#include "wallpaper/config_text.h"

namespace {

// Follows a sway configuration text far enough to tell which background each output command sets.
// CommandLines turns the text into whole commands, SplitArguments cuts each into words, and
// CConfigReader strips quotes, replaces variables and resolves escapes in that order before it
// acts on "set", "include" and "output". Included texts come through the context's callback and
// run in place, sharing the variables, the visited paths and the result list with the text that
// includes them. File names go through CPathExpander, which does the shell's expansion without a
// shell and gives nothing for syntax that it does not follow.
constexpr std::string_view kWhitespace = " \f\n\r\t\v";
// The scaling modes that end the file name of a background command.
constexpr std::array<std::string_view, 5> kModes = {"stretch", "center", "fill", "fit", "tile"};
// Deeper nesting than this is an include loop that the visited list did not catch.
constexpr int kMaxIncludeDepth = 16;

// Joins the words from `from` up to but not including `to`. One space goes between them, so a
// longer run of blanks in the configuration comes back as a single one.
std::string Join(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
    std::string joined;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) {
            joined += ' ';
        }
        joined += words[i];
    }
    return joined;
}

// A bare name gives "." and a file directly under the root gives "/", so Resolve has a folder to
// put before a relative path in both cases.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Resolve(const std::string& path, const std::string& folder) {
    return !path.empty() && path.front() == '/' ? path : folder + "/" + path;
}

// Splits a command into its arguments as sway does: at unquoted whitespace, with double and
// single quotes and backslashes kept in the arguments for the later steps.
std::vector<std::string> SplitArguments(std::string_view command) {
    std::vector<std::string> arguments;
    std::string current;
    bool inDouble = false;
    bool inSingle = false;
    bool escaped = false;
    for (const char c : command) {
        if (!inDouble && !inSingle && !escaped && kWhitespace.find(c) != std::string_view::npos) {
            // A run of whitespace ends one argument only, so no argument returned here is empty;
            // Read looks at first characters relying on that.
            if (!current.empty()) {
                arguments.push_back(std::move(current));
                current.clear();
            }
            continue;
        }
        if (c == '"' && !inSingle && !escaped) {
            inDouble = !inDouble;
        } else if (c == '\'' && !inDouble && !escaped) {
            inSingle = !inSingle;
        }
        // A backslash that is itself escaped escapes nothing: after two of them a quote opens or
        // closes as usual.
        escaped = c == '\\' && !escaped;
        current += c;
    }
    if (!current.empty()) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

// Removes the quote characters of an argument that begins with one, as sway does before it
// hands the argument on; backslashes stay.
void StripQuotes(std::string& argument) {
    // Quotes go wherever they stand in the argument, so "a b"/c becomes a b/c. An escaped quote
    // stays with its backslash, and one kind inside the other stays as text: "it's" becomes it's.
    std::string stripped;
    bool inDouble = false;
    bool inSingle = false;
    bool escaped = false;
    for (const char c : argument) {
        if (c == '\'' && !inDouble && !escaped) {
            inSingle = !inSingle;
            continue;
        }
        if (c == '"' && !inSingle && !escaped) {
            inDouble = !inDouble;
            continue;
        }
        escaped = c == '\\' && !escaped;
        stripped += c;
    }
    argument = std::move(stripped);
}

// Resolves the C escapes of an argument, as sway does for the commands of a configuration file
// (not for those sent to it): \\ \' \" \? and the control characters; "\0" ends the
// argument. Any other backslash stays for the shell's expansion.
void UnescapeString(std::string& argument) {
    std::string result;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (argument[i] != '\\' || i + 1 >= argument.size()) {
            result += argument[i];
            continue;
        }
        const char next = argument[i + 1];
        // The two strings run in parallel: the character at a position in `from` becomes the one
        // at the same position in `to`. An entry added to one needs its partner in the other.
        const std::string_view from = "abfnrtv\\'\"?";
        const std::string_view to = "\a\b\f\n\r\t\v\\'\"?";
        if (next == '0') {
            break;
        }
        if (const std::size_t at = from.find(next); at != std::string_view::npos) {
            result += to[at];
            ++i;
        } else {
            // Only the backslash is copied here; the character after it follows in the next round.
            // So \$ stays \$, while two backslashes become one.
            result += argument[i];
        }
    }
    argument = std::move(result);
}

// The variables of "set" commands, replaced in later arguments longest name first, so that
// $wallpaper_dark is not read as $wallpaper followed by "_dark".
class CVariables {
public:
    void Set(const std::string& name, const std::string& value) {
        // A second "set" of a name replaces the first. The old entry has to go, or it would stay
        // ahead of the new one in the stable sort and still be found first.
        std::erase_if(m_variables,
                      [&name](const auto& variable) { return variable.first == name; });
        m_variables.emplace_back(name, value);
        std::ranges::stable_sort(m_variables, [](const auto& a, const auto& b) {
            return a.first.size() > b.first.size();
        });
    }

    // One pass from left to right, in which an inserted value is not searched again. Values that
    // refer to other variables work because Read replaces those before it calls Set.
    std::string Replace(const std::string& argument) const {
        std::string result;
        std::size_t i = 0;
        while (i < argument.size()) {
            // One backslash before the '$' keeps it as text; with two, the first escapes the
            // second and the '$' counts again.
            const bool escaped =
                i > 0 && argument[i - 1] == '\\' && !(i > 1 && argument[i - 2] == '\\');
            if (argument[i] != '$' || escaped) {
                result += argument[i++];
                continue;
            }
            const auto match = std::ranges::find_if(m_variables, [&](const auto& variable) {
                return std::string_view(argument).substr(i).starts_with(variable.first);
            });
            // A '$' that starts no known name is copied, which leaves $HOME and the like for
            // CPathExpander to look up.
            if (match == m_variables.end()) {
                result += argument[i++];
                continue;
            }
            result += match->second;
            i += match->first.size();
        }
        return result;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_variables;
};

// Expands one text as the shell would, reading at m_nPos and appending to m_strResult. Each helper
// starts on the character that called for it and leaves m_nPos behind what it consumed; when one
// returns false the whole expansion fails and the partial result is dropped. Both members carry
// over between calls, so an object serves one text and one Expand.
class CPathExpander {
public:
    // With keepPatterns the characters *, ? and [ pass through, as an include's pattern needs;
    // without it they make the expansion fail, since one file name is wanted.
    CPathExpander(std::string_view text, const std::map<std::string, std::string>& environment,
                  bool keepPatterns)
        : m_strText(text), m_environment(environment), m_bKeepPatterns(keepPatterns) {}

    std::optional<std::string> Expand() {
        // A tilde means the home folder only at the start of the text or after an unescaped blank;
        // a~b keeps its tilde.
        bool wordStart = true;
        while (m_nPos < m_strText.size()) {
            const char c = m_strText[m_nPos];
            if (c == ' ' || c == '\t') {
                m_strResult += c;
                ++m_nPos;
                wordStart = true;
                continue;
            }
            if (c == '~' && wordStart) {
                if (!ExpandTilde()) {
                    return std::nullopt;
                }
                wordStart = false;
                continue;
            }
            wordStart = false;
            bool ok = true;
            if (c == '\\') {
                if (m_nPos + 1 >= m_strText.size()) {
                    return std::nullopt;
                }
                // A backslash gives the next character as it is, and together with a line end it
                // vanishes.
                if (m_strText[m_nPos + 1] != '\n') {
                    m_strResult += m_strText[m_nPos + 1];
                }
                m_nPos += 2;
            } else if (c == '\'') {
                // Nothing is special between single quotes, not even a backslash, so the next
                // single quote ends them.
                const std::size_t end = m_strText.find('\'', m_nPos + 1);
                if (end == std::string_view::npos) {
                    return std::nullopt;
                }
                m_strResult += m_strText.substr(m_nPos + 1, end - m_nPos - 1);
                m_nPos = end + 1;
            } else if (c == '"') {
                ok = ExpandDoubleQuoted();
            } else if (c == '$') {
                ok = ExpandDollar();
            } else if (std::string_view("`|&;<>(){}\n").find(c) != std::string_view::npos ||
                       (!m_bKeepPatterns &&
                        std::string_view("*?[").find(c) != std::string_view::npos)) {
                // Unquoted, these characters are operators, substitutions, braces or patterns to
                // the shell, so the text is no plain file name.
                ok = false;
            } else {
                m_strResult += c;
                ++m_nPos;
            }
            if (!ok) {
                return std::nullopt;
            }
        }
        return m_strResult;
    }

private:
    bool ExpandTilde() {
        const std::size_t end = m_strText.find_first_of("/ \t", m_nPos + 1);
        const std::size_t nameEnd = end == std::string_view::npos ? m_strText.size() : end;
        const auto home = m_environment.find("HOME");
        // Only the bare tilde is followed: ~/a.png passes, while ~name/a.png names another user's
        // home and fails, as does a missing HOME.
        if (nameEnd != m_nPos + 1 || home == m_environment.end()) {
            return false;
        }
        m_strResult += home->second;
        m_nPos = nameEnd;
        return true;
    }

    // Starts on the opening quote, which the loop's first step skips, and fails if the text ends
    // before the closing one.
    bool ExpandDoubleQuoted() {
        for (++m_nPos; m_nPos < m_strText.size();) {
            const char c = m_strText[m_nPos];
            if (c == '"') {
                ++m_nPos;
                return true;
            }
            if (c == '`') {
                return false;
            }
            if (c == '$') {
                if (!ExpandDollar()) {
                    return false;
                }
                continue;
            }
            // Inside double quotes a backslash escapes only these characters; before any other it
            // stays, so "a\b" keeps both the backslash and the b.
            if (c == '\\' && m_nPos + 1 < m_strText.size() &&
                std::string_view("$`\"\\\n").find(m_strText[m_nPos + 1]) !=
                    std::string_view::npos) {
                if (m_strText[m_nPos + 1] != '\n') {
                    m_strResult += m_strText[m_nPos + 1];
                }
                m_nPos += 2;
                continue;
            }
            m_strResult += c;
            ++m_nPos;
        }
        return false;
    }

    static bool IsNameStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

    // $NAME and ${NAME}; an unset variable is empty. Command and arithmetic substitution,
    // special parameters and the ${NAME...} operators are not followed.
    bool ExpandDollar() {
        // A '$' with no name to follow stands for itself. The quote is among the cases so that the
        // '$' in "a$" leaves the closing quote to ExpandDoubleQuoted.
        const std::size_t next = m_nPos + 1;
        if (next >= m_strText.size() || m_strText[next] == ' ' || m_strText[next] == '/' ||
            m_strText[next] == '"') {
            m_strResult += '$';
            ++m_nPos;
            return true;
        }
        std::size_t nameStart = next;
        std::size_t nameEnd = next;
        std::size_t after = next;
        if (m_strText[next] == '{') {
            nameStart = next + 1;
            nameEnd = m_strText.find('}', nameStart);
            if (nameEnd == std::string_view::npos) {
                return false;
            }
            after = nameEnd + 1;
        } else {
            while (nameEnd < m_strText.size() && IsNameChar(m_strText[nameEnd])) {
                ++nameEnd;
            }
            after = nameEnd;
        }
        const std::string_view name = m_strText.substr(nameStart, nameEnd - nameStart);
        // Checking every character refuses what is not a plain name: $1 and $( fail on an empty
        // name or a digit in front, and ${HOME:-/x} fails on the colon.
        if (name.empty() || !IsNameStart(name.front()) ||
            !std::ranges::all_of(name, [](char c) { return IsNameChar(c); })) {
            return false;
        }
        if (const auto value = m_environment.find(std::string(name));
            value != m_environment.end()) {
            m_strResult += value->second;
        }
        m_nPos = after;
        return true;
    }

    std::string_view m_strText;
    const std::map<std::string, std::string>& m_environment;
    bool m_bKeepPatterns;
    std::size_t m_nPos = 0;
    std::string m_strResult;
};

// A configuration's lines as sway runs them: continued lines joined, comments dropped, and the
// lines of a block ("output * {" ... "}") prefixed with the block's own words.
std::vector<std::string> CommandLines(std::string_view text) {
    std::vector<std::string> physical;
    std::string pending;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // This comes before the test for a backslash, which would otherwise not be the last
        // character of a continued line with a carriage return.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.back() == '\\') {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        pending += line;
        // Comments are judged after joining, so a comment line that ends in a backslash takes the
        // next line with it. A '#' further along stays, as a fallback colour needs. The trimmed
        // view points into `pending`, which may be cleared only after the copy is made.
        const std::string_view trimmed = Trim(pending, kWhitespace);
        if (!trimmed.empty() && trimmed.front() != '#') {
            physical.emplace_back(trimmed);
        }
        pending.clear();
    }

    std::vector<std::string> commands;
    // The heads of the blocks open at this point, outermost first, each with its own words only.
    std::vector<std::string> blocks;
    for (std::size_t i = 0; i < physical.size(); ++i) {
        std::string line = physical[i];
        if (line == "}") {
            if (!blocks.empty()) {
                blocks.pop_back();
            }
            continue;
        }
        const bool opensHere = line.back() == '{';
        // The brace may also stand alone on the line after the head; that line is then skipped
        // below.
        const bool opensNext = !opensHere && i + 1 < physical.size() && physical[i + 1] == "{";
        if (opensHere) {
            line =
                std::string(Trim(std::string_view(line).substr(0, line.size() - 1), kWhitespace));
        }
        // Inside "output DP-1 {" the line "bg /a.png fill" becomes "output DP-1 bg /a.png fill".
        std::string full;
        for (const std::string& block : blocks) {
            full += block + " ";
        }
        full += line;
        if (opensHere || opensNext) {
            // The line goes in rather than `full`, which already holds the outer heads and would
            // repeat them in nested blocks. A head yields no command of its own.
            blocks.push_back(line);
            i += opensNext ? 1 : 0;
            continue;
        }
        commands.push_back(std::move(full));
    }
    return commands;
}

// Runs the commands of a configuration and of what it includes. One reader serves the whole tree,
// because a variable set in an included file must hold for the lines after the include.
class CConfigReader {
public:
    explicit CConfigReader(const CSwayConfigContext& context) : m_context(context) {}

    void Read(std::string_view text, const std::string& path, int depth) {
        // Each path is read at most once, which ends a file that includes itself; the depth stops
        // loops whose paths keep changing their spelling.
        if (depth > kMaxIncludeDepth || !m_visited.insert(path).second) {
            return;
        }
        const std::string folder = FolderOf(path);
        for (const std::string& line : CommandLines(text)) {
            std::vector<std::string> arguments = SplitArguments(line);
            if (arguments.empty()) {
                continue;
            }
            const bool isSet = EqualIgnoringAsciiCase(arguments[0], "set");
            for (std::size_t i = 1; i < arguments.size(); ++i) {
                if (arguments[i].front() == '"' || arguments[i].front() == '\'') {
                    StripQuotes(arguments[i]);
                }
                // The name after "set" is left alone: with $a already known, a second "set $a"
                // would otherwise have its name replaced by the old value.
                if (!isSet || i >= 2) {
                    arguments[i] = m_variables.Replace(arguments[i]);
                    UnescapeString(arguments[i]);
                }
            }
            if (isSet && arguments.size() >= 3 && arguments[1].front() == '$') {
                m_variables.Set(arguments[1], Join(arguments, 2, arguments.size()));
            } else if (EqualIgnoringAsciiCase(arguments[0], "include") && arguments.size() >= 2) {
                Include(arguments[1], folder, depth);
            } else if (EqualIgnoringAsciiCase(arguments[0], "output") && arguments.size() >= 2) {
                Output(arguments, folder);
            }
        }
    }

    // Moves the list out, so it is called once, after Read has returned.
    std::vector<CSwayBackground> TakeBackgrounds() { return std::move(m_backgrounds); }

private:
    void Include(const std::string& pattern, const std::string& folder, int depth) {
        const std::optional<std::string> expanded =
            CPathExpander(pattern, m_context.environment, true).Expand();
        if (!expanded || !m_context.readIncluded) {
            return;
        }
        // A relative pattern counts from the folder of the including file, and each file read is
        // then the base for its own includes.
        for (const auto& [path, text] : m_context.readIncluded(Resolve(*expanded, folder))) {
            Read(text, path, depth + 1);
        }
    }

    void Output(const std::vector<std::string>& arguments, const std::string& folder) {
        // Skipping two words is valid because Read calls this only with the command and an output
        // name present.
        auto bg = std::find_if(arguments.begin() + 2, arguments.end(), [](const std::string& word) {
            return EqualIgnoringAsciiCase(word, "bg") || EqualIgnoringAsciiCase(word, "background");
        });
        if (bg == arguments.end() || bg + 1 == arguments.end()) {
            return;
        }
        const std::size_t start = static_cast<std::size_t>(bg - arguments.begin()) + 1;
        CSwayBackground background{arguments[1], "", ""};
        // Here the word after "bg" is a colour and not a file; the entry keeps the mode word and
        // an empty path.
        if (start + 1 < arguments.size() &&
            EqualIgnoringAsciiCase(arguments[start + 1], "solid_color")) {
            background.mode = arguments[start + 1];
            m_backgrounds.push_back(std::move(background));
            return;
        }
        // The file name runs up to the first word that is a scaling mode. In "output DP-1 bg /a
        // b.png fill" start is 3 and modeAt is 5, so words 3 and 4 join to "/a b.png".
        std::size_t modeAt = start;
        while (modeAt < arguments.size() && !IsSwayScalingMode(arguments[modeAt])) {
            ++modeAt;
        }
        if (modeAt == start || modeAt == arguments.size()) {
            return;  // sway rejects the command.
        }
        background.mode = arguments[modeAt];
        const bool hasFallback =
            modeAt + 1 < arguments.size() && arguments[modeAt + 1].front() == '#';
        const std::optional<std::string> expanded =
            CPathExpander(Join(arguments, start, modeAt), m_context.environment, false).Expand();
        // Where the name cannot be expanded, the entry is still added with an empty path, so the
        // caller learns that the output has a background set.
        if (expanded && !expanded->empty()) {
            const std::string path = Resolve(*expanded, folder);
            if (m_context.fileExists && !m_context.fileExists(path)) {
                // A missing image leaves the output as it was, or in the fallback colour.
                if (hasFallback) {
                    m_backgrounds.push_back(std::move(background));
                }
                // With no entry added, an earlier one for the same output remains the latest.
                return;
            }
            background.path = path;
        }
        m_backgrounds.push_back(std::move(background));
    }

    // Held by reference, so the context has to outlive the reader.
    const CSwayConfigContext& m_context;
    CVariables m_variables;
    std::set<std::string> m_visited;
    std::vector<CSwayBackground> m_backgrounds;
};

}  // namespace

// The whole word has to match, in any case: "Fill" is a mode, "fill.png" is not.
bool IsSwayScalingMode(std::string_view word) {
    return std::ranges::any_of(
        kModes, [word](std::string_view mode) { return EqualIgnoringAsciiCase(word, mode); });
}

// The backgrounds come in the order in which the commands run, included files at the place of
// their include, and an output set twice appears twice. configPath is not opened here; it gives
// the folder for relative names and marks the file as visited.
std::vector<CSwayBackground> ReadSwayBackgrounds(std::string_view configText,
                                                 const std::string& configPath,
                                                 const CSwayConfigContext& context) {
    CConfigReader reader(context);
    reader.Read(configText, configPath, 0);
    return reader.TakeBackgrounds();
}

std::optional<std::string> ExpandSwayPath(std::string_view text,
                                          const std::map<std::string, std::string>& environment) {
    // Patterns are refused as for a background, but a relative result stays relative, since no
    // configuration folder is known here.
    return CPathExpander(text, environment, false).Expand();
}
