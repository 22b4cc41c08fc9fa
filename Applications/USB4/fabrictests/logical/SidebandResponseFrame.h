#pragma once
// The frame of the sideband tests TD 4.001 to TD 4.003: the link brought up at
// the test's speed, the test's body, and, with the analyzer between the units,
// the traffic recorded and the background check run on the trace at the end.
// TD 4.002 and TD 4.003 share their body too: the link partner of the router
// under test sends sideband commands through its mailbox, once as an AT
// command to the port under test and then as RT commands (index 0, answered
// by the port itself, and the VIF's on-board re-timers), each entry an
// iteration of the test.
#include "fabrictests/core/SBAccess.h"
#include "fabricsvc/requirements/USB4Requirements.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/SafeString.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CVendorInfoFile;
class LogicalLayer;

struct SidebandTransactionEntry
{
    std::uint8_t entry;
    USB4_PORT_CAP_TARGET target;
    std::uint8_t retimerIndex;
    CSafeString label;
    // The VIF's on-board re-timer the entry addresses (1 the first), 0 for the port's own entries.
    std::uint8_t onBoardRetimer = 0;
    // False for a declared on-board re-timer the re-timers found on the link cannot hold.
    bool answers = true;
};

// The iterations for `declared` on-board re-timers in the VIF and `found` re-timers answering on
// the link: the on-board ones are the last found, nearest the port under test. With fewer found
// than declared, the first declared ones have no index on the link and do not answer.
std::vector<SidebandTransactionEntry> SidebandTransactionList(std::uint32_t declared, std::uint8_t found);

struct SidebandResponseTestInfo
{
    const char* title;
    const char* shortName; // the trace's name
    int backgroundCheckTest; // "TestName" of the background check
    // The first check of an iteration, failed for a declared re-timer that does not answer.
    EUSB4_Assertions unansweredRequirement{};
};

// Runs `body` in the frame; true when the test's status holds neither the fail nor the abort bit.
// The body gives the re-timers it found, for the background check's "NumberOfRetimers", or none.
bool RunSidebandTest(const SidebandResponseTestInfo& info, CVendorInfoFile* vif, std::uint64_t componentIndex,
                     std::uint64_t setupType, std::uint64_t usage,
                     const std::function<std::optional<std::uint8_t>(LogicalLayer& fixture)>& body);

// The shared body of TD 4.002 and TD 4.003 in the frame, `iteration` once per transaction.
bool RunSidebandResponseTest(
    const SidebandResponseTestInfo& info, CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType,
    std::uint64_t usage,
    const std::function<void(SBAccess& sideband, const SidebandTransactionEntry& transaction)>& iteration);
