// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <string>
#include <vector>

// The form of the setup's records, `dial-set.txt` and those in `under-dials/`: lines of
// key=value, where a key may come more than once, in order.
using CStateRecord = std::map<std::string, std::vector<std::string>>;

// The record in the file, read as ReadStateFile reads; empty where there is none.
CStateRecord ReadStateRecord(const std::string& path);

// The first value of the key, or an empty text.
std::string FirstValue(const CStateRecord& record, const std::string& key);

// Whether the text can be a value: a line feed in it would start another line of the record.
bool IsRecordValue(const std::string& text);
