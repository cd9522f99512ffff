// SPDX-License-Identifier: MIT
#include "app/calendar_dials_app.h"

#include <optional>

#include "files/path_syntax.h"

// Runs one pass: the executable's folder leads to the placement file, whose origin the rest of the
// plan is built on. InitInstance applies only a plan that has no stop.
const std::string& CCalendarDialsApp::GetModuleDirectory(IPlatform& platform) {
    const std::optional<std::string> executable = platform.ExecutablePath();
    m_strModuleDir = executable ? std::string(FolderOf(*executable, platform.PathSyntax())) : "";
    return m_strModuleDir;
}

CPassPlan CCalendarDialsApp::Plan(IPlatform& platform) {
    CPassPlan plan;
    plan.programFolder = GetModuleDirectory(platform);
    // Held until the pass ends, so that a second run cannot get past this point meanwhile.
    CPlanResult<CHeldPlacement> placement = HoldPlacement(platform, plan.programFolder);
    if (!placement) {
        plan.stop = placement.error();
        return plan;
    }
    // The hold moves into the plan because the local placement dies on return; this way it lasts
    // until InitInstance has applied the plan.
    plan.heldPlacement = std::move(placement->file);
    PlanPassAt(platform, placement->origin, plan);
    return plan;
}

CPassOutcome CCalendarDialsApp::InitInstance(IPlatform& platform) {
    CPassPlan plan = Plan(platform);
    if (plan.stop) {
        return CPassOutcome::Abandoned;
    }
    ApplyPlan(platform, plan);
    return CPassOutcome::Completed;
}
