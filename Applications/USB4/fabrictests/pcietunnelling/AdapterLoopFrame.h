#pragma once
// The adapter-loop tests of chapter 11 (11.002, 11.003, 11.010): the start of
// the test, the VIF gate, the set-up, and for each adapter under test a fresh
// tunnel with TMU, the PCIe entry behind it and the preamble that finds the
// product's root or switch port there (the entry itself, or on a set-up that
// tests an upstream-facing port the product's port below the partner's entry)
// before the test's own check of that port runs; the background check of the
// analyzer trace per adapter or once, and the verdict. A test is a row of its
// differences.
#include "fabrictests/pcietunnelling/PCIeTestFrame.h"

#include "fabrictests/setup/PCIEPort.h"

#include <cstdint>

class PCIeServices;

// Where the recording starts, counted from the VIF read and its gate.
enum class RecordingStart
{
    BeforeVif,
    BeforeGate,
    AfterGate,
};

enum class BackgroundCheckPlace
{
    // After each adapter's check; the recording starts again for the next adapter.
    PerAdapter,
    AfterLoop,
};

// The product's root or switch port behind the adapter under test.
struct CheckedPort
{
    unsigned bus;
    unsigned device;
    unsigned function;
    // Configuration dword 0.
    std::uint32_t identity;
    // The PCI Express capability's device/port type.
    unsigned portType;
};

enum class PortCheckResult
{
    Passed,
    Failed,
    // A register the check reads read 0.
    NoAccess,
};

struct AdapterLoopTest
{
    const char* title;
    const char* shortName;
    const char* abortText;
    RecordingStart recording;
    BackgroundCheckPlace background;
    // How "PCIe Access Failed, BDF: %u.%u.%u." and the no-access line are written:
    // as a warning, or as information between empty lines.
    TEST_STATUS accessFailedStatus;
    TEST_STATUS noAccessStatus;
    // A failed check sets the test's own status; otherwise only its requirement fails it.
    bool failureSetsStatus;
    // Before the first set-up; false ends the test as passed so far. Null: none.
    bool (*condition)(const PCIeTestArguments& args);
    // The test's announcement before each port's preamble.
    void (*announce)(const PCIeServices& services);
    PortCheckResult (*check)(const CheckedPort& port, const PCIeServices& services);
};

// The entry's verdict.
bool RunAdapterLoopTest(const AdapterLoopTest& test, const PCIeTestArguments& args);

// The start of an adapter's pass in every loop over the adapters under test:
// the adapter set under test and announced, and for one after the first the
// recording started again (`analyzer` when the test takes a trace per adapter)
// and the set-up initialised again.
void BeginAdapterPass(PCIeServices& services, std::uint8_t adapter, bool first, SetupAdapter::TargetLinkSpeed speed,
                      PCIeAnalyzerServices* analyzer = nullptr);
// With the tunnel up: the wait for the link, then the PCIe entry under test
// looked up and announced ("Found PCIe entry", an empty line after it when `spaced`).
PCIEPort FindEntryUnderTest(PCIeServices& services, bool spaced);

// The BDF of a port in the form check lines print it.
inline constexpr const char* PCIE_BDF_PORT_TYPE_LINE = "BDF:%u.%u.%u Port type:%u .";
