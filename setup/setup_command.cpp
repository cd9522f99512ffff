// SPDX-License-Identifier: MIT
#include "setup/setup_command.h"

#include "setup/setup_actions.h"
#include "setup/setup_fix.h"
#include "setup/setup_messages.h"

int Report(const CCheck& check, const std::string& failedOption) {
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

namespace {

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
                      : WithSetupCommand(_(
                            "fix: no change of calendar-dials-setup mends what the check finds")));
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
    const int margin = options.margin.value_or(kDefaultMargin);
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

int RunSetupCommand(const COptions& options) {
    if (!options.fix && !options.Changes() && !options.Blends()) {
        CSetupRun run;
        return Report(run.Check());
    }
    return Change(options);
}
