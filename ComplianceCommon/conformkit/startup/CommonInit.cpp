#include "conformkit/startup/CommonInit.h"

#include <xercesc/util/OutOfMemoryException.hpp>

#include <new>
#include <string>

#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "conformkit/log/Logger.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "groundwork/UserAbort.h"

void Common_InitTestSuite(const char*, char*)
{
    try {
        FlushOutput(true);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const xercesc::OutOfMemoryException&) {
        throw;
    } catch (const std::exception& error) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Common initialization exited unexpectedly.  Message: %s",
                                     error.what());
    } catch (const ZelUserAbort&) {
        throw;
    } catch (...) {
        CAppState::Log()->Write(TEST_STATUS_ABORT, "Common initialization exited unexpectedly.");
        throw;
    }
}

void UniversalDisplayDiagnostic(const basic_sv_wrapper<char>& message, EUIEmphasis emphasis)
{
    const std::string text(message.data() ? message.data() : "", message.size());
    CAppState::Log()->Write(TEST_STATUS_PASS, Detailed, "driverflip diagnostic message: %s", text);
    if (CAppState::UIType() != AppUITypeGUI)
        return;
    CUserInput& prompts = *CAppState::UserInput();
    if (prompts.Active())
        return;
    prompts.ShowInfo(EUIMode::Modal, 0xFFFFFFFF, message, true, "", emphasis, gui::EAbortPromptState::ShowIfModalAndExecuting, "");
}
