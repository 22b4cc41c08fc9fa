#pragma once

#include <cstdint>
#include <optional>

// Key reading for the command-line front end: one byte from standard input,
// without line buffering and without echo. Both leave the terminal
// attributes as they found them. A job in its terminal's background reads no
// byte there and changes no attribute: it gets none, as if none were typed.

// Waits for one byte; returns it as 0..255, or EOF (-1) at end of input or when the terminal
// cannot be read (the background).
int oss_getch();

// A byte already waiting on standard input, or nothing; never waits.
std::optional<int> oss_query_getch();

// Whether a byte may be waiting on standard input: always on a terminal in whose foreground the
// program is, otherwise when the byte count says so. Never reads.
bool oss_key_may_be_waiting();

// Console code pages do not exist on this platform: both numbers are 0, so
// the front end never switches.
std::uint32_t oss_get_current_code_page();
void oss_set_current_code_page(unsigned int codePage);
std::uint32_t oss_utf8_code_page_number();
