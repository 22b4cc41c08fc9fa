#include "groundwork/UserAbort.h"

std::mutex ZelUserAbort::m_UserAbortEnabledMutex;
std::mutex ZelUserAbort::m_UserAbortMutex;
std::mutex ZelUserAbort::m_UserAbortRequestedMutex;

bool ZelUserAbort::m_UserAbortEnabled = false;
bool ZelUserAbort::m_UserAbortRequested = false;
bool ZelUserAbort::m_UserAbortSent = false;
bool ZelUserAbort::m_UserAbortPaused = false;
std::atomic<bool> ZelUserAbort::m_UserAbortOk{false};

void ZelUserAbort::EnableUserAbort(bool enable)
{
    std::lock_guard enabledLock(m_UserAbortEnabledMutex);
    m_UserAbortEnabled = enable;
    if (enable)
        UserAbortReset();
}

bool ZelUserAbort::UserAbortEnabled()
{
    std::lock_guard enabledLock(m_UserAbortEnabledMutex);
    return m_UserAbortEnabled;
}

bool ZelUserAbort::RequestUserAbort()
{
    {
        std::lock_guard stateLock(m_UserAbortMutex);
        if (m_UserAbortSent)
            return false;
    }
    std::lock_guard enabledLock(m_UserAbortEnabledMutex);
    std::lock_guard requestLock(m_UserAbortRequestedMutex);
    const bool newRequest = m_UserAbortEnabled && !m_UserAbortRequested;
    // A request while abort is disabled is refused and leaves one made before as it was: that one
    // is still sent at the suite's last flush.
    m_UserAbortRequested = m_UserAbortRequested || m_UserAbortEnabled;
    return newRequest;
}

bool ZelUserAbort::UserAbortRequested()
{
    std::lock_guard requestLock(m_UserAbortRequestedMutex);
    return m_UserAbortRequested;
}

void ZelUserAbort::Send()
{
    std::lock_guard stateLock(m_UserAbortMutex);
    if (m_UserAbortPaused || m_UserAbortSent)
        return;
    m_UserAbortSent = true;
    throw ZelUserAbort();
}

bool ZelUserAbort::UserAbortSent()
{
    std::lock_guard stateLock(m_UserAbortMutex);
    return m_UserAbortSent;
}

void ZelUserAbort::UserAbortPause()
{
    std::lock_guard stateLock(m_UserAbortMutex);
    m_UserAbortPaused = true;
}

void ZelUserAbort::UserAbortResume()
{
    std::lock_guard stateLock(m_UserAbortMutex);
    m_UserAbortPaused = false;
}

bool ZelUserAbort::IsPaused()
{
    std::lock_guard stateLock(m_UserAbortMutex);
    return m_UserAbortPaused;
}

void ZelUserAbort::UserAbortReset()
{
    std::lock_guard stateLock(m_UserAbortMutex);
    m_UserAbortOk = false;
    m_UserAbortSent = false;
    m_UserAbortPaused = false;
    std::lock_guard requestLock(m_UserAbortRequestedMutex);
    m_UserAbortRequested = false;
}

void ZelUserAbort::SetUserAbortOk()
{
    m_UserAbortOk = true;
}

bool ZelUserAbort::IsUserAbortOk()
{
    return m_UserAbortOk;
}
