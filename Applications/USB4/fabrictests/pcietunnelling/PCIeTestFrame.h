#pragma once
// The frame of the chapter 11 entries: the start of a test with its verbose
// notice, and the run of its body that reports a thrown status or standard
// exception as the test's abort instead of letting it out. The user-abort
// signal and the application-exit exception pass through.
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <chrono>
#include <cstdint>
#include <exception>

class CVendorInfoFile;
class IPcieTesterCommon;
class PCIeAnalyzerServices;

// The host router's route.
inline constexpr const char* PCIE_HOST_ROUTE = "0 0 0 0 0 0 0";

// The run's logger, as every chapter 11 source writes to it.
inline ZelLogger& PcieLog()
{
    return *CAppState::Log();
}

// The six arguments of a chapter 11 entry, in the widths the entries read.
struct PCIeTestArguments
{
    SETUP_TYPE type;
    CVendorInfoFile* vif;
    std::uint16_t segment;
    std::uint16_t portIndex;
    std::uint16_t routerIndex;
    // Non-zero low byte: the test runs without the analyzer.
    bool noAnalyzer;
};
PCIeTestArguments ReadPCIeTestArguments(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                        std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer);

// Starts the test under its title and logs the verbose notice.
void StartPCIeTest(const char* title);
// The VIF's PCIe tunnelling support for the entry's port (and its router's switch IDs, logged and,
// where asked for, given: device ID in bits 31:16, vendor ID in bits 15:0).
std::uint16_t ReadVifPCIeSupport(const PCIeTestArguments& args, std::uint32_t* switchIds = nullptr);
// The VIF gate: false after "DUT does not support PCIe tunneling.  Exiting test.\n"
// when there is no support; with `hubRule` a hub without it fails first.
bool PassesPCIeGate(const PCIeTestArguments& args, std::uint16_t supported, bool hubRule);
// The two-lane recording started (initialising the analyzer) and its link speed;
// without the analyzer the highest speed.
SetupAdapter::TargetLinkSpeed StartRecording(PCIeAnalyzerServices& analyzer, bool noAnalyzer);
// The analyzer of a test that initialises one of its own: released as the
// entry returns (user aborts paused), so that the next test finds it free.
class OwnTestAnalyzer
{
public:
    OwnTestAnalyzer();
    ~OwnTestAnalyzer();
    OwnTestAnalyzer(const OwnTestAnalyzer&) = delete;
    OwnTestAnalyzer& operator=(const OwnTestAnalyzer&) = delete;

    TestAnalyzer& analyzer() { return m_analyzer; }

private:
    TestAnalyzer m_analyzer;
};

// The analyzer initialised for its speed only, nothing recorded; the highest speed without it.
SetupAdapter::TargetLinkSpeed AnalyzerSpeedOnly(TestAnalyzer& analyzer, bool noAnalyzer);
// The trace saved under the name, then the common tester's background check.
void RunBackgroundCheck(PCIeAnalyzerServices& analyzer, IPcieTesterCommon& common, const char* traceName);
// "Wait N seconds..." and the wait, on the system clock.
void WaitLogged(std::chrono::seconds length);
// The VIF the suite passed; throws "No VIF given." (0x40000000) for none.
CVendorInfoFile& GivenVif(CVendorInfoFile* vif);

// `abortText` goes with a thrown status.
template <typename Body>
void RunReportingFailures(const char* abortText, Body&& body)
{
    try {
        body();
    } catch (TEST_STATUS status) {
        Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, abortText, true);
    } catch (const std::exception& error) {
        Usb4Helper()->PrintStdExceptionMessage(error, true);
    }
}
