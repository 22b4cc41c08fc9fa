#pragma once
// The exception family: a message and the TEST_STATUS of the failure. An empty
// message is replaced by the most derived class's own default text.

#include "groundwork/SafeString.h"
#include "groundwork/TestStatus.h"

#include <atomic>
#include <stdexcept>

class ZelException : public std::runtime_error
{
public:
    ZelException(const sv_wrapper& message, TEST_STATUS status);

    // The text that becomes what(): the view's text, or "Tarnwick Exception thrown." when it is empty.
    static CSafeString DoMakeWhatString(const sv_wrapper& message);

    TEST_STATUS Status() const noexcept { return m_Status; }

    TEST_STATUS m_Status;
};

class ZelAppException : public ZelException
{
public:
    ZelAppException(const sv_wrapper& message, TEST_STATUS status);
};

class ZelDOMDocException : public ZelException
{
public:
    ZelDOMDocException(const sv_wrapper& message, TEST_STATUS status);
};

class ZelParseTreeException : public ZelException
{
public:
    ZelParseTreeException(const sv_wrapper& message, TEST_STATUS status);
};

class ZelRunTimeException : public ZelException
{
public:
    ZelRunTimeException(const sv_wrapper& message, TEST_STATUS status);
};

class CTestSuiteException : public ZelDOMDocException
{
public:
    CTestSuiteException(const sv_wrapper& message, TEST_STATUS status);
};

// Ends a run whose prompt the application closed. Deliberately outside the
// standard hierarchy, so handlers for standard exceptions let it pass.
class ZelAppExitException
{
public:
    ZelAppExitException(const sv_wrapper& message, TEST_STATUS status);
    virtual ~ZelAppExitException();

    const char* what() const noexcept { return m_Message.get(); }
    TEST_STATUS Status() const noexcept { return m_Status; }

    // Whether an application-exit request was made in this process.
    static bool ExceptionThrown() noexcept;
    static void ExceptionThrown(bool thrown) noexcept;

    CSafeString m_Message;
    TEST_STATUS m_Status;

private:
    // Set from the run thread, read from the main thread.
    static std::atomic<bool> m_ExceptionThrown;
};
