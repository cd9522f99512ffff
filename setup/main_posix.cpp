// SPDX-License-Identifier: MIT
// calendar-dials-setup: tells the user whether a run of calendar-dials would show its dials, and
// why not, and sets the user's own placement, dial set and wallpaper copy up for it.

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "app/calendar_dials_app.h"
#include "app/platform_posix.h"
#include "setup/dial_set_languages.h"
#include "setup/setup_actions.h"
#include "setup/setup_fix.h"
#include "setup/setup_messages.h"
#include "setup/setup_options.h"

namespace {

// Prints the check and tells its outcome as the exit status. After a change that failed, a
// problem whose advice is that very change is left out: it has just been tried.
int Report(const CCheck& check, const std::string& failedOption = "") {
    for (const std::string& line : check.lines) {
        Print(line);
    }
    bool problems = false;
    for (const CProblem& problem : check.problems) {
        if (failedOption.empty() || problem.fix.empty() || problem.fix.front() != failedOption) {
            Print(_("problem: ") + problem.text);
            problems = true;
        }
    }
    return problems || !failedOption.empty() ? 1 : 0;
}

// Runs the changes that the options ask for, in their order, and reports. The first that
// cannot be made ends the run: what it would have changed stays as it was, and so does every
// change after it.
int Change(COptions options) {
    CSetupRun run;
    CCheck check = run.Check();
    if (options.fix) {
        const CFixes fixes = FixesOfCheck(check);
        if (!fixes.fixes) {
            Print(check.problems.empty()
                      ? _("fix: the check finds no problem; nothing to change")
                      : _("fix: no change of calendar-dials-setup mends what the check finds"));
            return Report(check);
        }
        // Where the dials go is told by the picture that the desktop shows after the copy.
        const bool convertFirst = fixes.options.convert;
        options = fixes.options;
        options.fix = true;
        if (convertFirst) {
            options.corner.reset();
        }
    }
    // What the last run stamped, known before anything changes, tells whether the wallpaper
    // still shows its own picture there.
    const CLastStamp last = options.Blends() ? run.LastStamp(check) : CLastStamp{};
    // The set to lay out, in the language asked for or the user's.
    const std::optional<std::string> set =
        options.Blends() || options.dialSet || options.language
            ? run.ChooseSet(check, options.dialSet, options.language)
            : std::nullopt;
    const int margin = options.margin.value_or(40);
    auto failed = [&](const std::string& option) {
        run.Release();
        return Report(run.Check(), option);
    };
    // A corner that cannot be had now stops the run before anything changes.
    if (options.corner && !run.OriginForCorner(check, *options.corner, margin)) {
        return failed("--corner");
    }

    bool changed = false;
    // The output decides which picture the rest changes, and the part of it that is seen.
    if (options.output) {
        if (!run.ChooseOutput(check, *options.output)) {
            return failed("--output");
        }
        changed = true;
        check = run.Check();
    }
    if (options.convert) {
        if (!run.Convert(check)) {
            return failed("--convert");
        }
        changed = true;
        check = run.Check();
        if (options.fix) {
            options.corner = FixesOfCheck(check).options.corner;
        }
    }
    if (options.dialSet || options.language) {
        if (!set || !run.UseDialSet(check, *set) || (options.noBlend && !run.KeepPlain(*set))) {
            return failed(options.dialSet ? "--dial-set" : "--language");
        }
        changed = true;
        check = run.Check();
    }
    std::optional<CDialOrigin> moved;
    if (options.corner) {
        moved = run.OriginForCorner(check, *options.corner, margin);
        if (!moved) {
            return failed("--corner");
        }
        check = run.Check(moved);
    }
    if (options.Blends()) {
        const CSetupRun::CBlendResult blended = run.Blend(check, last, set);
        if (blended.failed) {
            return failed("--blend");
        }
        changed = blended.wrote || changed;
    }
    if (moved) {
        if (!run.WritePlacement(check, *moved)) {
            return failed("--corner");
        }
        changed = true;
    }
    bool refreshed = true;
    if (changed) {
        refreshed = run.RefreshConvertedCopy(check);
        run.RunProgramOnce();
    }
    run.Release();
    const int status = Report(run.Check());
    return refreshed ? status : 1;
}

}  // namespace

int main(int argc, char** argv) {
    SpeakUsersLanguage(CCalendarDialsApp().GetModuleDirectory(*CreatePosixPlatform()));
    const std::variant<COptions, CUsageError> parsed = ParseOptions(argc, argv);
    if (const CUsageError* error = std::get_if<CUsageError>(&parsed)) {
        std::fprintf(stderr, "calendar-dials-setup: %s\n%s", error->message.c_str(), _(kUsage).c_str());
        return 2;
    }
    const COptions& options = std::get<COptions>(parsed);
    if (options.help) {
        std::fputs(_(kUsage).c_str(), stdout);
        std::fputs("\n", stdout);
        std::fputs(_(kHelp).c_str(), stdout);
        Print(_("\nThe languages of the dial pictures: ") + DialSetLanguageCodes());
        return 0;
    }
    if (options.version) {
        std::fputs("calendar-dials-setup " CALENDAR_DIALS_VERSION "\n", stdout);
        return 0;
    }
    if (!options.fix && !options.Changes() && !options.Blends()) {
        CSetupRun run;
        return Report(run.Check());
    }
    return Change(options);
}
