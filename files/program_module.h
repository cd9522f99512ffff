// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The entry point of that name in the module of that name in the program folder, which ends in
// a separator; null where the folder is not an absolute path or the module is missing, broken or
// lacks the entry. The module is loaded by its full path, so that no search path can put another
// library in its place, and stays loaded until the process ends: the objects it makes may live
// as long, and their code is its own. Every module of the program is loaded so.
void* ProgramModuleEntry(const std::string& programFolder, const char* moduleName,
                         const char* entryName);
