#include "buskit/UsbHelper.h"

#include "conformkit/state/AppState.h"
#include "buskit/DebugCapabilities.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "conformkit/log/Logger.h"
#include "conformkit/input/UIUpdate.h"

#include <execinfo.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace {

// Defined here, so the helper is always destroyed by this library's code.
void DeleteUsbHelper(ZelHelper* helper) { delete helper; }

const char* SetOrNull(const void* pointer) { return pointer != nullptr ? "set" : "NULL"; }

// Reports an invalid pointer set: thrown as an abort, or logged under status.
bool InvalidPointers(const CFormattedString& message, bool throwOnFailure, TEST_STATUS status, bool flush)
{
    if (throwOnFailure)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", message.Text());
    CAppState::Log()->Write(status, "%s", message.Text());
    if (flush)
        FlushOutput(true);
    return false;
}

void WriteStackTrace(ZelLogger& log)
{
    log.Error("Printing stack trace.");
    std::array<void*, 64> frames{};
    const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
    const std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames.data(), count), &std::free);
    // The platform's unwinder names each frame but knows no source positions.
    for (int i = 0; symbols && i < count; ++i)
        log.Error("    %s - %s(%u)", symbols.get()[i], "<unknown>", 0u);
}

} // namespace

CUsbHelper::CUsbHelper(UsbZelPointers* pointers) : m_pPointers(pointers) {}

CUsbHelper::~CUsbHelper() { m_pPointers = nullptr; }

CTestServices* CUsbHelper::GetTestServices() const
{
    return m_pPointers != nullptr ? m_pPointers->m_pTestServices : nullptr;
}

CDevice* CUsbHelper::GetDevice() const { return m_pPointers != nullptr ? m_pPointers->m_pDevice : nullptr; }

void CUsbHelper::SetDevice(CDevice* device)
{
    if (m_pPointers != nullptr)
        m_pPointers->m_pDevice = device;
}

bool CUsbHelper::InitializePointers(CTestServices*& testServices, CDevice*& device, bool throwOnFailure,
                                    TEST_STATUS status) const
{
    testServices = nullptr;
    device = nullptr;
    const bool valid = ValidatePointers(throwOnFailure, status);
    testServices = GetTestServices();
    device = GetDevice();
    return valid;
}

bool CUsbHelper::ValidatePointers(bool throwOnFailure, TEST_STATUS status) const
{
    const CTestServices* testServices = GetTestServices();
    const CDevice* device = GetDevice();
    if (!DebugCapRequiresUsb() || (testServices != nullptr && device != nullptr)) {
        FlushOutput(true);
        return true;
    }
    return InvalidPointers(CFormattedString("Invalid USB Test input:  test services: %s, device under test: %s.",
                                            SetOrNull(testServices), SetOrNull(device)),
                           throwOnFailure, status, true);
}

bool CUsbHelper::ValidatePointersDUTOptional(bool throwOnFailure, TEST_STATUS status) const
{
    if (!DebugCapRequiresUsb() || GetTestServices() != nullptr)
        return true;
    return InvalidPointers(CFormattedString("Invalid USB Test input:  test services: %s.", "NULL"), throwOnFailure,
                           status, false);
}

void CUsbHelper::LogValidatePointerFail(TEST_STATUS status, const basic_sv_wrapper<char>& text) const
{
    std::string message(text.view());
    const auto append = [&message](const char* sentence) {
        if (!message.empty() && message.back() != '\n')
            message += '\n';
        message += sentence;
    };
    if (GetTestServices() == nullptr)
        append("Internal error -- NULL TestServices.");
    if (GetDevice() == nullptr)
        append("Internal error -- NULL Device Under Test.");
    CAppState::Log()->Write(status, "%s", message);
}

TEST_STATUS CUsbHelper::ValidatePointerFail(TEST_STATUS status) const
{
    LogValidatePointerFail(status, basic_sv_wrapper<char>(""));
    return StopTest(status);
}

bool CUsbHelper::PrintErrorDetail(RETURN_CODE code, TEST_STATUS status) { return ::PrintErrorDetail(code, status); }

void CUsbHelper::DoLogAssert(TEST_STATUS status, unsigned int index, const ZelAssertionNumbers* numbers,
                             const char* const* texts) const
{
    LogAssert(status, index, numbers, texts);
}

bool CUsbHelper::StallExpectedDiagnostic(RETURN_CODE code, TEST_STATUS status)
{
    ZelLogger& log = *CAppState::Log();
    if (code == RETURN_CODE_STALL)
        log.Write(TEST_STATUS_PASS, Verbose, "Request returned a STALL (as expected).");
    else if (ReturnCodeFailed(code))
        log.Error("Request was expected to STALL, but failed in another manner. (Status = 0x%08X)", code);
    else
        log.Error("Request was expected to STALL, but succeeded instead. (Status = 0x%08X)", code);
    return PrintErrorDetail(code, status);
}

void CUsbHelper::OutputProgressMarker(unsigned int step, unsigned int stepsPerLine, const char* operation,
                                      unsigned int printLevel)
{
    ZelLogger& log = *CAppState::Log();
    const int level = static_cast<int>(printLevel);
    log.PrintOnly(level, ". ");
    const unsigned int done = step + 1;
    if (stepsPerLine != 0 && done % stepsPerLine == 0) {
        const CFormattedString count(" \n%u %s%s", done, operation != nullptr ? operation : "operation",
                                     done == 1 ? "" : "s");
        log.PrintLnOnly(level, "%s", count.Text());
    }
    FlushOutput(true);
}

void InitUsbHelper(UsbZelPointers* pointers)
{
    CAppState::Helper(custom_unique_ptr<ZelHelper, ZelHelper>(new CUsbHelper(pointers), &DeleteUsbHelper));
}

bool UsbHelperCreated()
{
    return CAppState::HelperCreated() && dynamic_cast<CUsbHelper*>(CAppState::Helper()) != nullptr;
}

CUsbHelper& UsbHelper()
{
    if (auto* helper = dynamic_cast<CUsbHelper*>(CAppState::Helper()))
        return *helper;
    ThrowHelperMissing("USB");
}

void ThrowHelperMissing(const char* family)
{
    if (CAppState::IsLogVerbosityLevel(Detailed))
        WriteStackTrace(*CAppState::Log());
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "INTERNAL ERROR - %s ZelHelper does not exist.", family);
}
