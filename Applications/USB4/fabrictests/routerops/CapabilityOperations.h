#pragma once
// What the two capability tests (TD 8.016 for version 1 routers, TD 8.101 for
// version 2) share: the fields of Get Capabilities' metadata and capability
// list, the capabilities they know, the requirement rows they log, the
// exerciser's enumeration for a hot plug that fails, and the checks both make
// in the same words.
#include "fabrictests/core/AccessCommand.h"
#include "fabrictests/core/ExerciserRun.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabricsvc/texts/USB4Values.h"

#include <cstdint>

namespace routerops {

// Get Capabilities' metadata.
inline constexpr std::uint32_t kMaxCapabilityIndexMask = 0xFF;
inline constexpr std::uint32_t kCapabilityIndexShift = 8;
inline constexpr std::uint32_t kCapabilityIndexMask = 0xFF;
inline constexpr std::uint32_t kCapabilitySupported = 1u << 30;
inline constexpr std::uint32_t kCapabilityEnabled = 1u << 31;
inline constexpr std::uint32_t kOperationValid = 1u << 31;

inline unsigned MaxCapabilityIndex(const AccessCommand& result) { return result.m_metadata & kMaxCapabilityIndexMask; }
inline unsigned CapabilityIndex(const AccessCommand& result)
{
    return (result.m_metadata >> kCapabilityIndexShift) & kCapabilityIndexMask;
}
inline unsigned CapabilitySupported(const AccessCommand& result) { return (result.m_metadata & kCapabilitySupported) != 0; }
inline unsigned CapabilityEnabled(const AccessCommand& result) { return (result.m_metadata & kCapabilityEnabled) != 0; }

// The capabilities the tests know, and their two bits in data DW 0 of capability index 0.
inline constexpr std::uint8_t kHotPlugFailureIndication = 1;
inline constexpr std::uint8_t kSequenceBitCapability = 2;
constexpr unsigned ListedSupported(std::uint32_t dw0, unsigned index) { return (dw0 >> (2 * index)) & 1u; }
constexpr unsigned ListedEnabled(std::uint32_t dw0, unsigned index) { return (dw0 >> (2 * index + 1)) & 1u; }

inline constexpr auto REQ_ERR_PLUG = Req(922);             // 6.8.1.1.3
inline constexpr auto REQ_OPERATION_VALID = Req(1545);     // 8.3.1.9
inline constexpr auto REQ_SET_WITH_GET = Req(1585);        // 8.3.1.3.2.1
inline constexpr auto REQ_DEPRECATED = Req(1586);          // 8.3.1.3.2.2
inline constexpr auto REQ_GET_FIELDS = Req(1588);          // 8.3.1.3.2.4
inline constexpr auto REQ_INDEX0_SUPPORTED = Req(1589);    // 8.3.1.3.2.5
inline constexpr auto REQ_INDEX0_ENABLED = Req(1590);      // 8.3.1.3.2.6
inline constexpr auto REQ_LIST = Req(1591);                // 8.3.1.3.2.7
inline constexpr auto REQ_NOT_SUPPORTED = Req(1592);       // 8.3.1.3.2.8
inline constexpr auto REQ_SUPPORTED = Req(1593);           // 8.3.1.3.2.9
inline constexpr auto REQ_DISABLED = Req(1594);            // 8.3.1.3.2.10
inline constexpr auto REQ_ENABLED = Req(1595);             // 8.3.1.3.2.11
inline constexpr auto REQ_SET_SUPPORTED = Req(1599);       // 8.3.1.3.3.1
inline constexpr auto REQ_SET_NOT_SUPPORTED = Req(1600);   // 8.3.1.3.3.2
inline constexpr auto REQ_SET_STATUS = Req(1604);          // 8.3.1.3.3.6
inline constexpr auto REQ_HOT_PLUG_FAILURE_ON = Req(1605); // 8.3.1.3.3.1.1

inline constexpr std::uint8_t kErrPlugEvent = 14;
inline constexpr unsigned long kErrPlugWaitMs = 3000;
inline constexpr unsigned kCapabilityPauseWaitMs = 60000;

// A capability test's preparation: the fixture with its analyzer and exerciser guard, the
// exerciser's generation, the set-up prepared with the host router enumerated and the exerciser
// not, and the route of the router under test.
struct CapabilityTestSetup
{
    CapabilityTestSetup(SETUP_TYPE type, CVendorInfoFile* vif, std::uint8_t component, const char* shortName);
    // The exerciser's generation set again and the set-up prepared (the router under test is reset).
    void prepare();

    Tests fixture;
    CTestCleanerAnalyzer guard;
    ConfigureExerciser exerciser;
    SetupAdapter::TargetLinkMode mode;
    ConfigSpeed generation;
    CSafeString route;
};

// The exerciser's enumeration around a hot plug that fails: one active adapter, the device router
// enumerated, lane setting and post-reset wait 2, Router Ready awaited, the exerciser initialised.
ExerciserEnumParams HotPlugFailureEnumParams();
// "Exerciser failed to start." thrown as an abort.
[[noreturn]] void ExerciserFailedToStart();

// The two tests word their passed checks apart: TD 8.016 "<check> Verified.", TD 8.101 "Verified that <check>".
enum class CapabilityWording
{
    Version1,
    Version2,
};
// Get or Set Capabilities' Status: 0 passes, another fails the requirement.
void CheckCapabilityStatus(const AccessCommand& result, ERouterOpcode opcode, EUSB4_Assertions requirement,
                           CapabilityWording wording);
// The list's bits that belong to no capability the test knows must be 0 (1591).
void CheckOtherListBits(std::uint32_t others, CapabilityWording wording);

} // namespace routerops
