#pragma once
// Lines that every prompt node writes around its prompt.

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "internal/NodeLog.h"
#include "internal/PromptCalls.h"
#include "internal/ReportEntry.h"
#include "conformkit/input/UIUpdate.h"

// An empty print-only line: always shown, never counted, not in the report.
inline void BlankLine()
{
    CAppState::Log()->DoWritePrintLnOnly(0, "");
}

// The information format in red, for a prompt that timed out.
inline CFormatInfo TimedOutFormat()
{
    CFormatInfo format = ZelLogger::m_sDefaultInfoFormat;
    format.m_Color = ZelColor{255, 0, 0, 255};
    format.m_HasColor = true;
    return format;
}

inline void TimedOutLine(const char* text)
{
    CAppState::Log()->Info(TimedOutFormat(), "%s", text);
}

// The end of every prompt node: the outcome is the result, the run is counted, and what
// follows goes to the separator entry.
inline bool FinishPromptNode(CNode& node)
{
    const bool result = PromptClosedEarly();
    CountIntoNode(node, false);
    OpenSeparatorEntry();
    BlankLine();
    FlushOutput(true);
    return result;
}
