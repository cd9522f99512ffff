#pragma once

#include <string_view>

enum class CDesktopKind { Unknown, Gnome };

// Which desktop a session runs, from XDG_CURRENT_DESKTOP: a colon-separated list of names in
// any case, the first known one deciding.
CDesktopKind DetectDesktop(std::string_view currentDesktop);
