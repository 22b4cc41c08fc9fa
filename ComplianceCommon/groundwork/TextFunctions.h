#pragma once
// Free text functions: splitting and joining through Qt's UTF-8 handling,
// single-byte case mapping and the plural helpers.

#include "groundwork/SafeString.h"

#include <cstdint>
#include <vector>

// Every separator occurrence splits, empty parts kept.
std::vector<CSafeString> StringSplit(const sv_wrapper& text, const sv_wrapper& separator);
// Separator between every two items, empty ones included (unlike CSafeString::do_join).
CSafeString StringJoin(const std::vector<CSafeString>& items, const sv_wrapper& separator);
CSafeString ToUpper(const sv_wrapper& text);
CSafeString ToLower(const sv_wrapper& text);
// A valid, non-empty override is returned whatever the count.
CSafeString PluralNoun(std::uint64_t count, const sv_wrapper& word, const sv_wrapper& override_text = {});
CSafeString PluralVerb(std::uint64_t count, const sv_wrapper& word, const sv_wrapper& override_text = {});
