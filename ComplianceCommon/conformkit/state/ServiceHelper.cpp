#include "conformkit/state/ServiceHelper.h"

#include <array>
#include <new>

#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/SuiteRuntimeState.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "groundwork/ZelException.h"

namespace {

struct SStatusName {
    TEST_STATUS bit;
    char const* name;
};

// Tested in this order: the abort bit wins over the fail bit.
constexpr std::array<SStatusName, 3> kStatusNames{{
    {TEST_STATUS_ABORT, "FAILED (aborted)"},
    {TEST_STATUS_FAIL, "FAILED"},
    {TEST_STATUS_WARNING, "WARNING"},
}};

char const* StatusName(TEST_STATUS status)
{
    for (auto const& entry : kStatusNames)
        if ((status & entry.bit) != 0)
            return entry.name;
    return "<UNKNOWN LOG STATUS>";
}

enum EPhase : std::int32_t { PhaseInit = 0, PhaseMain = 1, PhaseExit = 2 };

void WriteWithStatus(TEST_STATUS status, char const* format, char const* text)
{
    CAppState::Log()->Write(static_cast<LOG_TYPE>(status), ZelLogger::GetDefaultLogVerbosity(status),
                            *ZelLogger::GetDefaultFormat(status), format, text);
}

} // namespace

void ZelHelper::EndFunction() const
{
    CAppState::UserInput()->CloseDialogImpl(false);
    CAppState::Log()->EndFunction();
}

std::string ZelHelper::ValidationFailMsg(ZelSuiteRuntimeState const* state) const
{
    return state == nullptr ? std::string("NULL Test State") : state->FailureMessage();
}

TEST_STATUS ZelHelper::StartTest(char const* name) const { return CAppState::Log()->StartTest(basic_sv_wrapper<char>(name)); }
TEST_STATUS ZelHelper::StartTest(std::string const& name) const { return CAppState::Log()->StartTest(name); }
TEST_STATUS ZelHelper::StopTest(TEST_STATUS status) const { return CAppState::Log()->StopTest(status); }
TEST_STATUS ZelHelper::StopTest() const
{
    ZelLogger* log = CAppState::Log();
    return log->StopTest(log->TestStatus());
}

ZelSuiteRuntimeState* ZelHelper::RuntimeState() { return CAppState::SuiteRuntimeState(); }

bool ZelHelper::InPhase(std::int32_t phase) const
{
    ZelSuiteRuntimeState* state = RuntimeState();
    return state != nullptr && state->m_Phase == phase;
}

bool ZelHelper::InInitGroup() const { return InPhase(PhaseInit); }
bool ZelHelper::InMainSequence() const { return InPhase(PhaseMain); }
bool ZelHelper::InExitGroup() const { return InPhase(PhaseExit); }
bool ZelHelper::InAnyGroup() const { return InInitGroup() || InMainSequence() || InExitGroup(); }

bool ZelHelper::ValidatePointersRuntimeState(ZelSuiteRuntimeState const* state, bool throwOnFailure,
                                             TEST_STATUS status) const
{
    if (state != nullptr && state->IsValid())
        return true;
    CFormattedString text("Runtime state for this test suite is invalid: %s", ValidationFailMsg(state));
    if (throwOnFailure)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", text);
    WriteWithStatus(status, "%s", text.Text());
    return false;
}

void ZelHelper::WriteSkippingNote(TEST_STATUS status) const
{
    ZelLogger* log = CAppState::Log();
    if (status < TEST_STATUS_ABORT)
        log->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), ZelLogger::GetDefaultLogVerbosity(TEST_STATUS_PASS),
                   *ZelLogger::GetDefaultFormat(status), "...skipping test steps...");
    else
        log->Write(static_cast<LOG_TYPE>(TEST_STATUS_ERROR), ZelLogger::GetDefaultLogVerbosity(TEST_STATUS_ERROR),
                   *ZelLogger::GetDefaultFormat(status), "...skipping test steps: test failed...");
}

void ZelHelper::PrintStdExceptionMessage(TEST_STATUS status, basic_sv_wrapper<char> const& text, bool skipping) const
{
    CAppState::Log()->Write(TEST_STATUS_PASS, "");
    if (skipping)
        WriteSkippingNote(status);
    CFormattedString detail = text.size() == 0 ? CFormattedString(".") : CFormattedString(":\n    %s", CSafeString(text));
    CAppState::Log()->Write(static_cast<LOG_TYPE>(status), ZelLogger::GetDefaultLogVerbosity(status),
                            *ZelLogger::GetDefaultFormat(status), "  Status: %s (0x%08X)%s", StatusName(status), status,
                            detail);
    FlushOutput(true);
}

void ZelHelper::PrintStdExceptionMessage(std::exception const& error, TEST_STATUS status, bool skipping) const
{
    if (dynamic_cast<std::bad_alloc const*>(&error) != nullptr)
        throw;
    CAppState::Log()->Write(TEST_STATUS_PASS, "");
    if (skipping)
        WriteSkippingNote(status);
    bool zel = dynamic_cast<ZelException const*>(&error) != nullptr;
    CAppState::Log()->Write(static_cast<LOG_TYPE>(status), ZelLogger::GetDefaultLogVerbosity(status),
                            *ZelLogger::GetDefaultFormat(status), "%s: %s", zel ? "Zel Error" : "Error", error.what());
    FlushOutput(true);
}

void ZelHelper::PrintStdExceptionMessage(std::exception const& error, bool skipping) const
{
    auto const* zel = dynamic_cast<ZelException const*>(&error);
    PrintStdExceptionMessage(error, zel != nullptr ? zel->Status() : TEST_STATUS_ABORT, skipping);
}

void ZelHelper::BytesToString(std::string& out, std::uint8_t const* bytes, std::size_t count,
                              basic_sv_wrapper<char> const& byteFormat, basic_sv_wrapper<char> const& separator,
                              bool append)
{
    if (!append)
        out.clear();
    if (bytes == nullptr || count == 0)
        return;
    std::string format = byteFormat.size() != 0 ? std::string(byteFormat.data(), byteFormat.size()) : "%02x";
    std::string joined = (separator.size() != 0 ? std::string(separator.data(), separator.size()) : " ") + format;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned value = bytes[i];
        out += CFormattedString(out.empty() ? format.c_str() : joined.c_str(), value).Text();
    }
}

void ZelHelper::BytesToString(std::string& out, std::uint8_t const* bytes, std::size_t count, bool append)
{
    BytesToString(out, bytes, count, "%02x", " ", append);
}

void ZelHelper::BytesToCode(std::string& out, std::uint8_t const* bytes, std::size_t count, bool append)
{
    BytesToString(out, bytes, count, "0x%02X", ", ", append);
}
