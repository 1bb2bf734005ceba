// The help source text and its compilation into the help file (kvconf.hlp).
//
// Source format, one line at a time:
//   # ...              a comment (only at the start of a line)
//   @topic NAME        starts a topic; NAME is what help contexts and links name
//   @title TITLE       the topic's title (optional; empty shows "Help System")
//   any other line     a text line of the current topic; "@@" at its start
//                      stands for a single "@"
// Inside a text line, {target|shown text} is a hot link to the topic
// "target", {shown text} a link to the topic of that name, and {{ a plain "{".
// Blank lines at the end of a topic are dropped. Topics follow each other in
// the file in source order, which is the order PgUp and PgDn page through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Compiles `source`; on success fills `out` with the file's bytes. On a
// refusal returns false with `error` as "NAME:LINE: what is wrong", NAME being
// `source_name`.
bool help_compile(const std::string& source, const std::string& source_name, std::vector<std::uint8_t>& out,
                  std::string& error);
