#include "conformkit/vif/VifSelection.h"

#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TestSuiteLog.h"
#include "groundwork/UserAbort.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/vif/VendorInfoFile.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace {

std::optional<CSafeString> ChooseVif()
{
    return CAppState::UserInput()->SelectAndLogVIF("Choose VIF for test suite", "", "");
}

// Stores the new VIF, freeing the one it replaces.
void StoreTestSuiteVif(std::unique_ptr<CVendorInfoFile> vif)
{
    std::unique_ptr<CVendorInfoFile> previous(CAppState::TestSuiteVIF());
    if (previous.get() == vif.get())
        (void)previous.release();
    CAppState::TestSuiteVIF(vif.release());
}

} // namespace

bool InitializeVifInTestSuite()
{
    ZelLogger& logger = *CAppState::Log();
    CAppState::UserInput();
    CTestSuiteLog* suiteLog = CAppState::TestSuiteLog();
    if (suiteLog == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nInternal error: NULL test suite log.",
                                     __FILE__, __LINE__, "InitializeVifInTestSuite");

    const std::optional<CSafeString> selected = ChooseVif();
    if (!selected || selected->empty())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "No VIF selected for this test suite.");

    const CSafeString recorded = suiteLog->VifFileName();
    logger.Info("Selected VIF: %s.", recorded);
    try
    {
        logger.Info("Initializing VIF...");
        auto vif = std::make_unique<CVendorInfoFile>(recorded);
        CVendorInfoFile& stored = *vif;
        StoreTestSuiteVif(std::move(vif));
        if (CAppState::IsLogVerbosityLevel(Verbose))
        {
            const CSafeString path = stored.FilePath();
            const bool expected = path == *selected;
            logger.Write(expected ? TEST_STATUS_PASS : TEST_STATUS_ERROR, "Test Suite VIF filename: %s. (expected '%s')",
                         path, *selected);
            if (!expected)
                DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unexpected Test Suite VIF.  Exiting.");
        }
    }
    catch (const std::bad_alloc&)
    {
        throw;
    }
    catch (const std::exception& failure)
    {
        logger.Abort("Unexpected error creating %s:\n    %s.", *selected, failure.what());
        return false;
    }
    return true;
}

bool CleanupVifInTestSuite()
{
    ZelLogger& logger = *CAppState::Log();
    CSafeString name("<unknown file>");
    // Deleted whichever way the block is left.
    std::unique_ptr<CVendorInfoFile> vif(CAppState::TestSuiteVIF());
    try
    {
        if (vif)
        {
            CAppState::TestSuiteVIF(nullptr);
            name = vif->FilePath();
            logger.Info("Deleting Test Suite VIF: %s", name);
            vif.reset();
        }
        else
        {
            logger.Write(TEST_STATUS_PASS, Verbose, "Test Suite VIF not set.");
        }
    }
    catch (const std::bad_alloc&)
    {
        throw;
    }
    catch (const ZelUserAbort&)
    {
        throw;
    }
    catch (const std::exception& failure)
    {
        logger.Info("Unexpected error deleting %s: %s.", name, failure.what());
    }
    catch (...)
    {
        logger.Info("Unexpected error deleting %s: <unknown>.", name);
    }
    return true;
}
