#pragma once
// Transport credit checks on a saved trace: each builds the parameters of one
// verification script and runs it on the primary analyzer's trace; with the
// packet-count sanity check and the names of the flow-control modes.
#include "fabrictests/procedures/AnalyzerWords.h"
#include "fabrictests/procedures/FlowControl.h"
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SafeString.h"

#include <cstdint>

class TestAnalyzer;

// "expectPacket": whether the test expects the packet in the trace, "waitForRead" or not (with it,
// 1 asks for one between the test's two marker reads, 0 for none after the second).
enum EExpectPacket : std::uint32_t
{
    DONT_EXPECT_PACKET = 0,
    EXPECT_PACKET = 1,
};

// "lookForSharedBuffer": the path's own buffers or the shared buffers.
enum EPathOrSharedBuffers : std::uint32_t
{
    PATH_BUFFERS = 0,
    SHARED_BUFFERS = 1,
};

// "waitForRead": 1 bounds the search by the last two reads of the link partner's ROUTER_CS_0.
enum EProcessTrace : std::uint32_t
{
    DONT_WAIT_FOR_READ = 0,
    WAIT_FOR_READ = 1,
};

class TransportCommon
{
public:
    TransportCommon() = delete;

    // The primary analyzer's packet count.
    static std::int32_t getPacketsCount(TestAnalyzer* analyzer);
    // The packet count of the trace of the unit given.
    static std::int32_t getPacketsCount(TestAnalyzer* analyzer, EAnalyzerToUse use);
    // More than 99 packets in the primary analyzer's trace; a warning otherwise.
    static bool enoughPackets(TestAnalyzer* analyzer);
    // The same for the trace of the unit given: a check of one unit's trace counts that trace.
    static bool enoughPackets(TestAnalyzer* analyzer, EAnalyzerToUse use);
    static bool findCreditGrantPacket(TestAnalyzer* analyzer, SETUP_TYPE type, short hopId, EExpectPacket expect,
                                      EPathOrSharedBuffers buffers, EProcessTrace process);
    static bool findCreditSyncPacket(TestAnalyzer* analyzer, SETUP_TYPE type, short hopId, EExpectPacket expect,
                                     EPathOrSharedBuffers buffers, EProcessTrace process);
    static bool findCreditGrantAfterPathValidWrite(TestAnalyzer* analyzer, SETUP_TYPE type, unsigned short hopId,
                                                   EPathOrSharedBuffers buffers, unsigned char linkCredits);
    static bool checkCreditGrantPacketTimeInterval(TestAnalyzer* analyzer, SETUP_TYPE type, unsigned short hopId,
                                                   EPathOrSharedBuffers buffers);
    static bool checkCreditSyncPacketTimeInterval(TestAnalyzer* analyzer, SETUP_TYPE type, unsigned short hopId,
                                                  EPathOrSharedBuffers buffers);
    static bool verifyCreditGrantPacketCredits(TestAnalyzer* analyzer, SETUP_TYPE type, unsigned short hopId,
                                               EPathOrSharedBuffers buffers, unsigned short expectedCredits,
                                               unsigned char checkBetweenMarker);
    static bool verifyCreditSyncPacketCredits(TestAnalyzer* analyzer, SETUP_TYPE type, unsigned short hopId,
                                              EPathOrSharedBuffers buffers);
    static bool checkTunneledPacketAfterCreditsReport(TestAnalyzer* analyzer, SETUP_TYPE type,
                                                      unsigned short hopId, EPathOrSharedBuffers buffers);
    // Throws for a value outside the four modes.
    static CSafeString getFlowControlString(FLOW_CONTROL mode);
};
