// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// The same path or file URI with a "./" step before its last name: a text that differs from the
// given one yet names the same file. Settings stores that drop a write of an unchanged value
// take it as a change, and a desktop that loads it in passing still shows the right file.
std::string SameFileSpelledDifferently(std::string_view pathOrUri);
