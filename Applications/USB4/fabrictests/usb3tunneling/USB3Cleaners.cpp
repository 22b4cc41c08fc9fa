#include "fabrictests/usb3tunneling/USB3Cleaners.h"

#include "usb3tunneling/internal/USB3Log.h"

#include "fabrictests/usb3tunneling/USB3Tunneling.h"
#include "groundwork/UserAbort.h"

#include <exception>

namespace {

// One guard's undo with user aborts paused; a failure is reported (after its line, when the
// guard has one) and ends there.
template <typename Undo>
void UndoUSB3Change(const char* statusLine, const char* exceptionLine, Undo&& undo) noexcept
{
    UserAbortPauseScope pause;
    try {
        try {
            undo();
        } catch (TEST_STATUS status) {
            if (statusLine != nullptr)
                USB3Log().Error("%s", statusLine);
            Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, "Test aborted due to error.", true);
        } catch (const std::exception& error) {
            if (exceptionLine != nullptr)
                USB3Log().Error("%s", exceptionLine);
            Usb4Helper()->PrintStdExceptionMessage(error, true);
        }
    } catch (...) {
        // A report that itself fails (no helper, no memory) ends here.
    }
}

} // namespace

CUSB3TMUCleaner::~CUSB3TMUCleaner()
{
    UndoUSB3Change(nullptr, nullptr, [this] {
        if (m_tmuInterval != 0) {
            // Cleared first: a switch-off that fails is not tried again.
            m_tmuInterval = 0;
            m_fixture->setTMUMode(m_uniDirectional, 0);
        }
    });
    m_tmuInterval = 0;
}

CUSB3PathCleaner::~CUSB3PathCleaner()
{
    UndoUSB3Change("Failed to teardown USB3 Path at end of test.",
                   "Failed to teardown USB3 Loopback Path at end of test.", [this] {
                       if (!m_armed)
                           return;
                       m_armed = false;
                       USB3Log().Info("Tearing down USB3 path...");
                       m_fixture->tearDownUSB3Path();
                   });
    m_armed = false;
}
