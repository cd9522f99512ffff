// SPDX-License-Identifier: MIT
#include "setup/setup_fix.h"

#include <algorithm>
#include <variant>

// Strings the advice of the check's problems into one command line and has ParseOptions read it,
// so that advice obeys the rules of typed options; a line that it refuses gives no fixes.
CFixes FixesOfCheck(const CCheck& check) {
    std::vector<std::string> arguments;
    bool corner = false;
    for (const CProblem& problem : check.problems) {
        const std::vector<std::string>& fix = problem.fix;
        // The search looks for the whole advice as one unbroken run, so a second "--output HDMI-1"
        // is skipped.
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
    // These pointers reach into the strings of `arguments`, which must stay unchanged until the
    // parse is done.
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
