#pragma once
// Builders of the XPath texts with which VIF elements and fields are found.
// Steps carry the current output indent in front, which XPath ignores.

#include "groundwork/SafeString.h"

#include <vector>

// name[position]; XPath positions count from 1.
CSafeString XPathIndex(const basic_sv_wrapper<char>& name, unsigned long position);
// name[condition], the condition put in unchanged.
CSafeString XPathCondition(const basic_sv_wrapper<char>& name, const basic_sv_wrapper<char>& condition);
// Joins the parts with "/" (none after a lone "/" or a trailing "//", none before
// a "//" part), skips empty parts, and logs the result.
CSafeString MakeXPath(const std::vector<basic_sv_wrapper<char>>& parts);
