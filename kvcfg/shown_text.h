// Bytes from data files and documents as they may be shown on a terminal.
#pragma once

#include <string>
#include <string_view>

// Text as it is, but control characters (C0, DEL, C1) and bytes that are not
// UTF-8 written as \xHH: a damaged path never moves the cursor, sends an
// escape sequence or breaks a one-problem-a-line report.
std::string shown(std::string_view bytes);
