#pragma once
// What an exerciser test hands to the fixture's exerciser procedures: its
// file set, whether the finish step waits for the exerciser, and the
// enumeration options of a DFP exerciser start.
#include "fabrictests/core/SetupOptions.h"
#include "groundwork/SafeString.h"

#include <cstdint>

// The files of one exerciser test, built once per test when the library loads.
struct ExerciserFiles
{
    // Empty: the test has no script.
    CSafeString m_verificationScript;
    // The saved trace takes this name.
    CSafeString m_runName;
    // Relative to the exerciser folder (Tests::EXERCISER_HOST_PATH or _DEVICE_PATH).
    CSafeString m_exerciserFile;
    // Recording options, relative to the same folder.
    CSafeString m_recordingFile;
    // Non-zero: the DFP finish step stops after saving the trace.
    std::uint32_t m_skipValidation = 0;
};

// Yes: the DFP finish step waits for the exerciser to go idle, clears the
// receive rings and runs the script; No only saves the trace.
enum class AbortExerciser : std::uint32_t
{
    No = 0,
    Yes = 1,
};

// The enumeration options of a DFP exerciser start, passed by value. A
// value-initialised record is all zero except m_linkFlag, which is true.
struct ExerciserEnumParams
{
    ActiveAdapters m_activeAdapters{};
    // Also decides whether the exerciser router's m_enumerate switch is set.
    EnumDeviceRouter m_enumDeviceRouter{};
    // Copied into the router under test's m_laneBonding.
    std::uint32_t m_laneSetting = 0;
    // Copied into the router under test's m_resetWait.
    std::uint32_t m_postResetWait = 0;
    EnumHostRouter m_enumHostRouter{};
    WaitForRouterReady m_waitForRouterReady{};
    ExerciserInit m_exerciserInit{};
    // Copied into the router under test's m_rsfecMode.
    bool m_linkFlag = true;
    // 1: Tests::initSetup runs before the exerciser starts; 0: after its port
    // had time to become active; any other value: not at all.
    std::uint32_t m_initSetupWhen = 0;
};
