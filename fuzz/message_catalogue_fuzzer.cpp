// SPDX-License-Identifier: MIT
// Reads arbitrary bytes as a compiled message catalogue, as the Windows settings read one from
// their program folder. The reader must refuse or read them without reading outside them, and a
// catalogue that it reads keeps no more texts than its bytes can hold.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "setup/message_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto catalogue = ParseMessageCatalogue(std::span(data, size));
    if (catalogue && catalogue->Size() > size / 16) {
        std::abort();
    }
    return 0;
}
