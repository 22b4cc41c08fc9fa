#pragma once
// The text of a block that the report takes from memory, kept small as records: an entry is the
// number of its opening markup, shared by every entry that opens alike, and its text; a later
// header is its name. Rendered, the records give the block file's text again.
#include <string>
#include <string_view>

// What closes every entry line of a block.
inline constexpr std::string_view kEntryClose = "</DIV></DIV>\n";

// Appends a block header line naming the test.
void AppendBlockHeader(std::string& out, std::string_view name);

// opening: the entry's markup before its text; text: as the file holds it, up to kEntryClose.
void KeepEntryRecord(std::string& records, std::string_view opening, std::string_view text);
void KeepHeaderRecord(std::string& records, std::string_view name);
void AppendKeptRecords(std::string& out, std::string_view records);
