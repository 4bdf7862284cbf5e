// The simulated card's messages on standard error, for the user of a program that loads
// it: a trace of the calls, the replay's notes, a setting it could not read.
#pragma once

// One line, "adcard: " and the text printf makes of `format`, in one write so that lines
// from two programs never mix; a text longer than a line of 1023 bytes is cut short.
[[gnu::format(printf, 1, 2)]] void sayLine(const char* format, ...);
