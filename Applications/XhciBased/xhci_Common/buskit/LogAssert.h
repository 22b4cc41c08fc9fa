#pragma once
// The one way a violated specification requirement reaches the log.
#include "groundwork/TestStatus.h"

// A requirement number: the specification tag, then up to nine parts of the
// section number from position 1 upwards; unused positions are null.
struct ZelAssertionNumbers {
    const char* m_Parts[10];
};

extern "C" {
// Logs "(TAG: 1.2.3) text" for row index of the tables under status reduced
// to its fail, abort and warning bits (fail when none is left).
void LogAssert(TEST_STATUS status, unsigned int index, const ZelAssertionNumbers* numbers, const char* const* texts);
}
