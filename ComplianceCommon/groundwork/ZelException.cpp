#include "groundwork/ZelException.h"

namespace {

// Each level substitutes its own text first, so the most derived class's survives.
sv_wrapper OrDefault(const sv_wrapper& message, const char* defaultText)
{
    return message.empty() ? sv_wrapper(defaultText) : message;
}

} // namespace

ZelException::ZelException(const sv_wrapper& message, TEST_STATUS status)
    : std::runtime_error(DoMakeWhatString(OrDefault(message, "ZelException Thrown")).get()), m_Status(status)
{
}

CSafeString ZelException::DoMakeWhatString(const sv_wrapper& message)
{
    return message.empty() ? CSafeString("Tarnwick Exception thrown.") : CSafeString(message);
}

ZelAppException::ZelAppException(const sv_wrapper& message, TEST_STATUS status)
    : ZelException(OrDefault(message, "ZelAppException Exception Thrown"), status)
{
}

ZelDOMDocException::ZelDOMDocException(const sv_wrapper& message, TEST_STATUS status)
    : ZelException(OrDefault(message, "ZelDOMDocException Thrown"), status)
{
}

ZelParseTreeException::ZelParseTreeException(const sv_wrapper& message, TEST_STATUS status)
    : ZelException(OrDefault(message, "ZelParseTreeException Thrown"), status)
{
}

ZelRunTimeException::ZelRunTimeException(const sv_wrapper& message, TEST_STATUS status)
    : ZelException(OrDefault(message, "ZelRunTimeException Thrown"), status)
{
}

CTestSuiteException::CTestSuiteException(const sv_wrapper& message, TEST_STATUS status)
    : ZelDOMDocException(OrDefault(message, "CTestSuiteException Thrown"), status)
{
}

std::atomic<bool> ZelAppExitException::m_ExceptionThrown{false};

ZelAppExitException::ZelAppExitException(const sv_wrapper& message, TEST_STATUS status)
    : m_Message(OrDefault(message, "ZelAppExitException request.")), m_Status(status)
{
    m_ExceptionThrown = true;
}

ZelAppExitException::~ZelAppExitException() = default;

bool ZelAppExitException::ExceptionThrown() noexcept
{
    return m_ExceptionThrown;
}

void ZelAppExitException::ExceptionThrown(bool thrown) noexcept
{
    m_ExceptionThrown = thrown;
}
