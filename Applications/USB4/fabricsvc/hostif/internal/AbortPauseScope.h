#pragma once
// Holds a requested user abort back for its lifetime, so that releasing
// hardware resources runs to its end; restores exactly the pause state it
// found.

#include "groundwork/UserAbort.h"

class AbortPauseScope
{
public:
    AbortPauseScope() : m_wasPaused(ZelUserAbort::IsPaused()) { ZelUserAbort::UserAbortPause(); }
    ~AbortPauseScope()
    {
        if (!m_wasPaused)
            ZelUserAbort::UserAbortResume();
    }
    AbortPauseScope(const AbortPauseScope&) = delete;
    AbortPauseScope& operator=(const AbortPauseScope&) = delete;

private:
    bool m_wasPaused;
};
