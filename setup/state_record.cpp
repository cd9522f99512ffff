// SPDX-License-Identifier: MIT
#include "setup/state_record.h"

#include <optional>

#include "setup/setup_state.h"

// Turns a record file into a map from each key to its values in file order, and answers questions
// about such records. A line is split at its first equals sign, so "a=b=c" gives the key "a" and
// the value "b=c", and a line without one is dropped. A file that cannot be read gives the same
// empty record as an empty file.
CStateRecord ReadStateRecord(const std::string& path) {
    CStateRecord record;
    const std::optional<std::string> text = ReadStateFile(path, kMaxRecordBytes);
    if (!text) {
        return record;
    }
    for (std::size_t start = 0; start < text->size();) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) {
            end = text->size();
        }
        const std::string line = text->substr(start, end - start);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            record[line.substr(0, equals)].push_back(line.substr(equals + 1));
        }
        start = end + 1;
    }
    return record;
}

// A missing key and a first value that is empty cannot be told apart by the result.
std::string FirstValue(const CStateRecord& record, const std::string& key) {
    const auto found = record.find(key);
    return found == record.end() || found->second.empty() ? std::string() : found->second.front();
}

bool IsRecordValue(const std::string& text) {
    return text.find('\n') == std::string::npos;
}
