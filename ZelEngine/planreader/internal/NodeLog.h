#pragma once
// The log lines that nodes write: information in the node format at level Detailed, aborts,
// and texts written verbatim.

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "planreader/Node.h"

template <typename... Args>
void NodeLine(const char* format, const Args&... args)
{
    CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Detailed, CNode::NODE_LOG_FORMAT, format,
                            args...);
}

template <typename... Args>
void AbortLine(const char* format, const Args&... args)
{
    CAppState::Log()->Abort(format, args...);
}

// A text that may hold "%" goes out as it is.
inline void VerbatimLine(TEST_STATUS status, const char* text)
{
    CAppState::Log()->Write(status, "%s", text);
}

// The node's count of a finished item, when the report has a current entry.
inline void CountIntoNode(CNode& node, bool isTest)
{
    if (CTestLog* log = CAppState::CurrentTestLog())
        node.IncrementRunCount(*log, isTest);
}
