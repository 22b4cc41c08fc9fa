#pragma once

#include <atomic>
#include <mutex>

// The operator's abort request, carried from the front end's thread to the
// run thread, where Send turns it into a thrown ZelUserAbort object. It does
// not derive from std::exception so that handlers for standard exceptions
// let it pass.
class ZelUserAbort
{
public:
    static void EnableUserAbort(bool enable);
    static bool UserAbortEnabled();

    // True when this call made a new request; one refused (abort disabled, or already sent)
    // changes nothing.
    static bool RequestUserAbort();
    static bool UserAbortRequested();

    static void Send();
    static bool UserAbortSent();

    static void UserAbortPause();
    static void UserAbortResume();
    static bool IsPaused();

    static void UserAbortReset();

    static void SetUserAbortOk();
    static bool IsUserAbortOk();

private:
    // Lock order: enabled, state, request; never take an earlier one while
    // holding a later one.
    static std::mutex m_UserAbortEnabledMutex;
    static std::mutex m_UserAbortMutex;
    static std::mutex m_UserAbortRequestedMutex;

    static bool m_UserAbortEnabled;
    static bool m_UserAbortRequested;
    static bool m_UserAbortSent;
    static bool m_UserAbortPaused;
    // Set and read without a lock from several threads.
    static std::atomic<bool> m_UserAbortOk;
};

// Holds a requested user abort back for its lifetime, so that undoing a change
// or releasing hardware runs to its end; restores the pause state it found.
class UserAbortPauseScope
{
public:
    UserAbortPauseScope() : m_WasPaused(ZelUserAbort::IsPaused()) { ZelUserAbort::UserAbortPause(); }
    ~UserAbortPauseScope()
    {
        if (!m_WasPaused)
            ZelUserAbort::UserAbortResume();
    }
    UserAbortPauseScope(const UserAbortPauseScope&) = delete;
    UserAbortPauseScope& operator=(const UserAbortPauseScope&) = delete;

private:
    bool m_WasPaused;
};
