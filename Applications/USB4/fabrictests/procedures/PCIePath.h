#pragma once
// The PCIe tunnelling path from the host router to the router a test works
// with: the adapters of each link of it, its set-up (path entries of HopID 8
// in both directions, Path Enable on the PCIe adapters) and its tear-down.
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SafeString.h"

#include <cstdint>

// The adapters of one link of the path; 255 marks a field still open. The
// caller presets unknown fields to 255 and may preset a PCIe adapter.
struct TunnelingAdapters
{
    std::uint8_t m_ufpLaneAdapter;
    std::uint8_t m_ufpPCIeAdapter;
    std::uint8_t m_dfpLaneAdapter;
    std::uint8_t m_dfpPCIeAdapter;
};

// 1 tears down both ends of the hop under test; any other value only its downstream end.
enum TearDownPorts : std::uint32_t
{
    TEARDOWN_DOWNSTREAM_END = 0,
    TEARDOWN_BOTH_ENDS = 1,
};

// Fills the open fields and programs and enables the path for the set-up
// type; the second record is the host-to-hub link of set-ups 7, 9 and 11.
// Throws ZelRunTimeException on failure; nothing is undone.
void setupPCIePath(SETUP_TYPE type, const CSafeString& first, const CSafeString& second,
                   TunnelingAdapters& pathAdapters, TunnelingAdapters& hostHopAdapters);
// Clears Path Enable and removes the HopID 8 entries hop by hop. Never
// throws: failures are logged as failures of the running test.
void tearDownPCIePath(SETUP_TYPE type, const CSafeString& first, const CSafeString& second,
                      TunnelingAdapters& pathAdapters, TunnelingAdapters& hostHopAdapters, TearDownPorts ports);
