#pragma once
#include <string>
#include <string_view>

#include "shared/platform/input_file.h"

namespace trevik {

// Reads the first 4096 bytes of a parameter file; what a longer file holds
// beyond them is not looked at. When the file goes on past them, the last
// line they cut short is left out, so that no value is taken cut at the
// limit (a folder path cut short would name another folder), and `cut` is
// set, so that the operator can be told why rows past them were not read.
// A byte-order mark at the start is left out too.
InputFileStatus ReadParamFileHead(const std::string& path, std::string& text, bool& cut);

// Said after a message on the rows or lines a file lacks, when the file is
// longer than what is read of it (`cut`): those may stand past the limit.
// `unread` says what is not looked for past it.
std::string WhatWasNotRead(bool cut, std::string_view unread = "rows past them are not read");

}  // namespace trevik
