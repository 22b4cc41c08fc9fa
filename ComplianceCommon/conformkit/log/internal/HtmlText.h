#pragma once
// HTML escaping shared by the block files, the report and SanitizeHTML.
#include <string>
#include <string_view>

// Appends text with " & < > escaped; with escapeApostrophe also ' (for single-quoted attributes).
void AppendEscapedHtml(std::string& out, std::string_view text, bool escapeApostrophe = false);
