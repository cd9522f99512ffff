// SPDX-License-Identifier: MIT
// calendar-dials-settings: without options, the settings window; with the options of the
// Linux setup (and --check for the check alone), the same check and changes for scripts and
// administrators, told on the standard output and answered with the exit status.

#include <windows.h>
// After windows.h, which the shell's header builds on.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/calendar_dials_app.h"
#include "app/platform_win32.h"
#include "files/ansi_path_win32.h"
#include "setup/dial_set_languages.h"
#include "setup/settings_window.h"
#include "setup/setup_command.h"
#include "setup/setup_messages.h"
#include "setup/setup_options.h"

namespace {

constexpr const char* kCommand = "calendar-dials-settings";

// The arguments in the ANSI code page that the program's paths are in; empty where one has no
// exact form there.
std::optional<std::vector<std::string>> Arguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    bool spelt = true;
    for (int index = 0; index < count; ++index) {
        const std::optional<std::string> ansi = AnsiFromWide(wide[index]);
        spelt = spelt && ansi.has_value();
        arguments.push_back(ansi.value_or(""));
    }
    LocalFree(wide);
    return spelt ? std::optional(std::move(arguments)) : std::nullopt;
}

// A program of the GUI subsystem has no console: started from one without its output sent
// elsewhere, it writes to the console that it was started from.
void ReachTheConsole() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((output == nullptr || output == INVALID_HANDLE_VALUE) &&
        AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
}

// A text of the setup, in the ANSI code page as its lines are, for the system's wide calls.
std::wstring WideOfAnsi(const std::string& text) {
    return WideFromAnsi(text).value_or(std::wstring(text.begin(), text.end()));
}

// The Linux setup's texts, with this command's name, this system's folders and the window.
std::string ForThisCommand(std::string text) {
    static const std::pair<std::string, std::string> kWords[] = {
        {"calendar-dials-setup", kCommand},
        {"$XDG_DATA_HOME/calendar-dials/", "%LOCALAPPDATA%\\Calendar Dials\\"},
        {"$XDG_CONFIG_HOME/calendar-dials/\n(~/.config/calendar-dials/)",
         "%APPDATA%\\Calendar Dials\\"},
        {"Without an option, checks",
         "Without an option, opens the settings window.\n"
         "With --check, checks"},
        {"connector such as HDMI-1", "monitor such as \\\\.\\DISPLAY2"},
    };
    for (const auto& [from, to] : kWords) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// The usage with the check of its own.
std::string Usage() {
    return ForThisCommand(_(kUsage) + "       calendar-dials-setup --check\n");
}

int RunOptions(std::vector<std::string> arguments) {
    ReachTheConsole();
    // --check asks for what no option does elsewhere: the check alone.
    if (arguments.size() == 2 && arguments[1] == "--check") {
        arguments.pop_back();
    }
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    const std::variant<COptions, CUsageError> parsed =
        ParseOptions(static_cast<int>(argv.size()), argv.data());
    if (const CUsageError* error = std::get_if<CUsageError>(&parsed)) {
        const std::string message =
            arguments.size() > 2 && std::ranges::find(arguments, "--check") != arguments.end()
                ? _("--check goes alone")
                : error->message;
        std::fprintf(stderr, "%s: %s\n%s", kCommand, message.c_str(), Usage().c_str());
        std::fflush(stderr);
        return 2;
    }
    const COptions& options = std::get<COptions>(parsed);
    int status = 0;
    if (options.help) {
        std::fputs((Usage() + "\n" + ForThisCommand(_(kHelp)) +
                    _("\nThe languages of the dial pictures: ") + DialSetLanguageCodes() + "\n")
                       .c_str(),
                   stdout);
    } else if (options.version) {
        std::fputs("calendar-dials-settings " CALENDAR_DIALS_VERSION "\n", stdout);
    } else {
        status = RunSetupCommand(options);
    }
    std::fflush(stdout);
    return status;
}

// The end of an interactive install: the installer runs the settings so, without waiting for
// them, and they ask the user whether to open the window now. A silent install never asks.
constexpr const char* kOfferAfterInstall = "--offer-after-install";

int OfferTheWindow() {
    const std::wstring title = WideOfAnsi(_("Calendar Dials settings"));
    const std::wstring question = WideOfAnsi(
        _("Calendar Dials is installed: it stamps the dials at every sign-in. Open its settings "
          "now, to see whether the dials will show and to choose where they go?"));
    if (MessageBoxW(nullptr, question.c_str(), title.c_str(),
                    MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) != IDYES) {
        return 0;
    }
    return RunSettingsWindow();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // A path on a drive without a medium must fail like any other open, not stop behind a box
    // of the system's own.
    SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    SpeakUsersLanguage(CCalendarDialsApp().GetModuleDirectory(*CreateWin32Platform()));
    const std::optional<std::vector<std::string>> arguments = Arguments();
    if (!arguments) {
        ReachTheConsole();
        std::fprintf(stderr, "%s: an argument has a character that the system's code page lacks\n",
                     kCommand);
        return 2;
    }
    if (arguments->size() <= 1) {
        return RunSettingsWindow();
    }
    if (arguments->size() == 2 && (*arguments)[1] == kOfferAfterInstall) {
        return OfferTheWindow();
    }
    return RunOptions(*arguments);
}
