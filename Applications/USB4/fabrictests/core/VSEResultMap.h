#pragma once
// The map from a verification script's result name to the requirement it
// checks: the requirement's section number with its levels joined by "_"
// ("5_1_2_1_1" for USB4 5.1.2.1.1), mapped to the requirement's row of the
// USB4 requirement table. 140 entries, compared as exact bytewise texts.
// TestAnalyzer::VSEResultMessageToAssertion refers to it.
#include "fabricsvc/requirements/USB4Requirements.h"
#include "groundwork/SafeString.h"

#include <map>

using VSEResultMap = std::map<CSafeString, EUSB4_Assertions>;

// Built on first use, which the library's load makes happen before any entry
// point runs; read only afterwards.
const VSEResultMap& VerificationResultMap();
