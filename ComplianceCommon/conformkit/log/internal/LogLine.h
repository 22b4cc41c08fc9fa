#pragma once
// The output side both loggers share: one prepared line into the current test's HTML block
// and into the outputter's buffer.
#include <string>

#include "groundwork/FormatInfo.h"
#include "conformkit/log/LogTypes.h"

void BufferAndLogLine(LOG_TYPE type, std::string&& line, CFormatInfo const* format);
