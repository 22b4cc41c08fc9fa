#pragma once
// A logger for library tests that keeps the status and text of every counted
// entry (print-only ones left out) in a list the fixture owns.
#include "groundwork/TestStatus.h"

#include <memory>
#include <string>
#include <vector>

class ZelLogger;

namespace benchtest {

struct LoggedLine {
    TEST_STATUS status;
    std::string text;
};

std::unique_ptr<ZelLogger> MakeLineCapturingLogger(std::vector<LoggedLine>& into);

} // namespace benchtest
