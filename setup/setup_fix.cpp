// SPDX-License-Identifier: MIT
#include "setup/setup_fix.h"

#include <algorithm>
#include <sstream>
#include <variant>

namespace {

constexpr const char* kCommand = "calendar-dials-setup ";
// No advice names more than an option and its value.
constexpr std::size_t kMostArguments = 4;

bool Parses(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv = {"calendar-dials-setup"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    return std::holds_alternative<COptions>(
        ParseOptions(static_cast<int>(argv.size()), argv.data()));
}

}  // namespace

std::vector<std::string> FixOfProblem(const std::string& problem) {
    const std::size_t at = problem.find(kCommand);
    if (at == std::string::npos) {
        return {};
    }
    // The words after the command, up to the end of its clause.
    std::vector<std::string> words;
    std::istringstream rest(problem.substr(at + std::string(kCommand).size()));
    for (std::string word; words.size() < kMostArguments && rest >> word;) {
        const bool ends = word.find_last_of(",.;:)") == word.size() - 1;
        if (ends) {
            word.pop_back();
        }
        words.push_back(word);
        if (ends) {
            break;
        }
    }
    // The longest start of them that the command line takes is the advice; the rest is prose.
    std::vector<std::string> fix;
    for (std::size_t count = 1; count <= words.size(); ++count) {
        const std::vector<std::string> start(words.begin(), words.begin() + count);
        if (start.front().starts_with("--") && Parses(start)) {
            fix = start;
        }
    }
    return fix;
}

CFixes FixesOfCheck(const CCheck& check) {
    std::vector<std::string> arguments;
    bool corner = false;
    for (const std::string& problem : check.problems) {
        const std::vector<std::string> fix = FixOfProblem(problem);
        if (fix.empty() || (fix.front() == "--corner" && corner) ||
            std::search(arguments.begin(), arguments.end(), fix.begin(), fix.end()) !=
                arguments.end()) {
            continue;
        }
        corner = corner || fix.front() == "--corner";
        arguments.insert(arguments.end(), fix.begin(), fix.end());
    }
    CFixes fixes;
    std::vector<const char*> argv = {"calendar-dials-setup"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    const auto parsed = ParseOptions(static_cast<int>(argv.size()), argv.data());
    if (const COptions* options = std::get_if<COptions>(&parsed); options && !arguments.empty()) {
        fixes.options = *options;
        fixes.fixes = true;
    }
    return fixes;
}
