// SPDX-License-Identifier: MIT
#include "files/program_module.h"

#include <dlfcn.h>

void* ProgramModuleEntry(const std::string& programFolder, const char* moduleName,
                         const char* entryName) {
    // A name without a slash would be looked for along the library search path.
    if (programFolder.empty() || programFolder.front() != '/' || programFolder.back() != '/') {
        return nullptr;
    }
    const std::string path = programFolder + moduleName;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return nullptr;
    }
    void* entry = dlsym(handle, entryName);
    if (entry == nullptr) {
        dlclose(handle);
    }
    return entry;
}
