// Router operations through the router configuration space of the device (or
// the host): every operation method completes with its opcode in the command
// dword, the read-backs follow testOp, a router that never clears Valid, a
// version 2 router's notification, the block transfers and the texts.
//
//   [Host]
//     1 |
//   [Device]
#include "AccessBench.h"

#include "fabrictests/core/RouterAccess.h"

#include <functional>
#include <optional>

namespace {

using Data = CRouterAccess::OperationData;
// Bits 31 and 30 of the command dword. Valid is set while an operation is in progress and cleared
// by the router when it is done; ONS is the router's answer that it does not support the
// operation.
constexpr std::uint32_t kValid = 0x80000000;
constexpr std::uint32_t kOns = 0x40000000;

class RouterOperationsTest : public AccessBenchTest
{
protected:
    // Returns a new object on each call, so a test keeps the result in a variable when several
    // operations should go through the same router object.
    CRouterAccess Device() { return CRouterAccess(RouteString(kDeviceRoute)); }
};

// One row per operation method. The lambda hides the differing parameters, so a single loop can
// run them all and check the returned AccessCommand in the same way.
struct OperationCase {
    const char* name;
    ERouterOpcode opcode;
    // Whether the method reads the metadata register back after completion, which shows in
    // m_hasMetadata.
    bool readsMetadata;
    std::function<AccessCommand(CRouterAccess&, Data&)> run;
    // Last and with a default, so that rows for supported operations can leave it out.
    bool notSupported = false; // by this device: it answers with Operation Not Supported
};

// All rows run in this order on one bench. Unblock follows Block, so the sideband port does not
// stay blocked at the end.
const OperationCase kOperations[] = {
    {"QueryDP", ROP_QUERY_DP_RESOURCE_AVAILABILITY, true,
     [](CRouterAccess& r, Data&) { return r.QueryDPResourceAvailability(5, kDeviceRoute, 0, ALLOW_FAIL_NONE); }},
    {"NvmWrite", ROP_NVM_WRITE, true, [](CRouterAccess& r, Data& d) { return r.NvmWrite(d, kDeviceRoute, 0, ALLOW_FAIL_NONE); }},
    {"NvmAuthenticate", ROP_NVM_AUTHENTICATE_WRITE, false,
     [](CRouterAccess& r, Data&) { return r.NvmAuthenticateWrite(kDeviceRoute, 0, ALLOW_FAIL_NONE); }},
    {"NvmSetOffset", ROP_NVM_SET_OFFSET, true,
     [](CRouterAccess& r, Data&) { return r.NvmSetOffset(1, kDeviceRoute, 0, ALLOW_FAIL_NONE); }},
    {"NvmRead", ROP_NVM_READ, true,
     [](CRouterAccess& r, Data& d) { return r.NvmRead(d, 5, 3, kDeviceRoute, 0, ALLOW_FAIL_NONE); }},
    {"DromRead", ROP_DROM_READ, true,
     [](CRouterAccess& r, Data& d) { return r.DromRead(d, 2, 16, kDeviceRoute, 0, ALLOW_FAIL_NONE); }},
    {"SectorSize", ROP_GET_NVM_SECTOR_SIZE, true,
     [](CRouterAccess& r, Data&) { return r.GetNvmSectorSize(kDeviceRoute, 0, ALLOW_FAIL_NONE); }},
    {"PCIeMapping", ROP_GET_PCIE_DOWNSTREAM_ENTRY_MAPPING, true,
     [](CRouterAccess& r, Data& d) { return r.GetPCIeDownstreamEntryMapping(d, kDeviceRoute, 0, ALLOW_FAIL_NONE); },
     true}, // the device has no PCIe adapters
    {"GetCapabilities", ROP_GET_CAPABILITIES, true,
     [](CRouterAccess& r, Data& d) { return r.GetCapabilities(d, 0, kDeviceRoute, 0, ALLOW_FAIL_NONE); }},
    {"SetCapabilities", ROP_SET_CAPABILITIES, false,
     [](CRouterAccess& r, Data& d) { return r.SetCapabilities(d, 1, true, kDeviceRoute, 0, ALLOW_FAIL_NONE); }},
    {"BufferAllocation", ROP_BUFFER_ALLOCATION_REQUEST, true,
     [](CRouterAccess& r, Data& d) { return r.BufferAllocationRequest(d, kDeviceRoute, 0, 0, ALLOW_FAIL_NONE); }},
    {"Block", ROP_BLOCK_SIDEBAND_PORT_OPERATIONS, false,
     [](CRouterAccess& r, Data&) { return r.BlockSidebandPort(kDeviceRoute, 0, ALLOW_FAIL_NONE); }},
    {"Unblock", ROP_UNBLOCK_SIDEBAND_PORT_OPERATIONS, false,
     [](CRouterAccess& r, Data&) { return r.UnblockSidebandPort(kDeviceRoute, 0, ALLOW_FAIL_NONE); }},
};

TEST_F(RouterOperationsTest, EveryOperationCompletesWithItsOpcode)
{
    InitOn(HostAndDevice());
    CRouterAccess router = Device();
    for (const OperationCase& c : kOperations) {
        // Cleared for each operation, so data returned by one is not sent along with the next.
        Data data{};
        const AccessCommand result = c.run(router, data);
        EXPECT_TRUE(result.m_hasCommand) << c.name;
        EXPECT_EQ(result.m_command & 0xFFFFu, unsigned(c.opcode)) << c.name;
        // Masking both bits checks two things at once: Valid must be clear on every row, and ONS
        // must be set exactly where the row says so.
        EXPECT_EQ(result.m_command & (kValid | kOns), c.notSupported ? kOns : 0u) << c.name;
        EXPECT_EQ(result.m_hasMetadata, c.readsMetadata) << c.name;
        // This bench has a version 1 device, which completes by clearing Valid and sends no
        // notification.
        EXPECT_FALSE(result.m_completionNotified) << c.name;
    }
    // An answer of Operation Not Supported is a completed operation too, so even the PCIe mapping
    // row must not log a failed request.
    EXPECT_FALSE(Logged("Router Request failed"));
}

TEST_F(RouterOperationsTest, DromReadEchoesItsMetadata)
{
    InitOn(HostAndDevice());
    CRouterAccess router = Device();
    Data data{};
    const AccessCommand result = router.DromRead(data, 2, 16, kDeviceRoute, 0, ALLOW_FAIL_NONE);
    // The dword address 2 starts at bit 2 (2 << 2 = 0x8) and the count of 16 dwords at bit 15 (16
    // << 15 = 0x80000), together 0x80008.
    EXPECT_EQ(result.m_metadata, 0x80008u);
}

TEST_F(RouterOperationsTest, AVersion1RouterDoesNotKnowGetContainerId)
{
    InitOn(HostAndDevice());
    CRouterAccess router = Device();
    Data data{};
    const AccessCommand result = router.GetContainerID(data, kDeviceRoute, 0, ALLOW_FAIL_NONE);
    // The command dword was read back, so the router did answer. That separates an unknown
    // operation from one that timed out, where m_hasCommand is false.
    EXPECT_TRUE(result.m_hasCommand);
    EXPECT_EQ(result.m_command & kOns, kOns);
}

TEST_F(RouterOperationsTest, ValidThatNeverClearsReadsNothingBack)
{
    InitOn(HostAndDevice().fault("router.operation.valid_stuck"));
    CRouterAccess router = Device();
    Data data{};
    const AccessCommand result = router.GetCapabilities(data, 0, kDeviceRoute, 0, ALLOW_FAIL_NONE);
    // Nothing is read back while Valid is still set, so both flags are false. Callers have to look
    // at them before using m_command or m_metadata.
    EXPECT_FALSE(result.m_hasCommand);
    EXPECT_FALSE(result.m_hasMetadata);
    const auto line = Find("Polled Valid Bit for 500ms");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status, TEST_STATUS_ABORT);
    // NvmRead does not return with cleared flags as GetCapabilities does: on the same stuck router
    // it ends in an exception.
    EXPECT_THROW(router.NvmRead(data, 0, 0, kDeviceRoute, 0, ALLOW_FAIL_NONE), std::bad_optional_access);
}

TEST_F(RouterOperationsTest, AVersion2RouterNotifiesTheCompletion)
{
    InitOn(HostAndDevice(2));
    GiveTopologyId(kHostRoute, 0);
    CRouterAccess host{RouteString(kHostRoute)};
    const AccessCommand result = host.GetNvmSectorSize(kHostRoute, 0, ALLOW_FAIL_NONE);
    EXPECT_TRUE(result.m_hasCommand);
    EXPECT_EQ(result.m_command & kOns, 0u);
    // The notification comes on top of the normal read-back: the command dword is there as well,
    // without ONS.
    EXPECT_TRUE(result.m_completionNotified);
}

TEST_F(RouterOperationsTest, AVersion2RouterThatNeverCompletes)
{
    InitOn(HostAndDevice(2).fault("router.operation.valid_stuck"));
    CRouterAccess router = Device();
    const AccessCommand result = router.GetNvmSectorSize(kDeviceRoute, 0, ALLOW_FAIL_NONE);
    EXPECT_FALSE(result.m_hasCommand);
    // With Valid stuck there is no notification either, and the timeout is logged as an abort just
    // as for a version 1 router.
    EXPECT_FALSE(result.m_completionNotified);
    EXPECT_EQ(StatusesLogged() & TEST_STATUS_ABORT, TEST_STATUS_ABORT);
}

TEST_F(RouterOperationsTest, BlocksOfAtMost16DwordsWrapAt256)
{
    InitOn(HostAndDevice());
    m_state.SetVerbosity(Verbose);
    CRouterAccess router = Device();
    // One element more than a block may have, so the array is large enough for the count of 17
    // passed below.
    std::uint32_t out[17] = {};
    // The limit is 16 dwords for one transfer. A larger count is refused as a whole with an abort,
    // not cut down to 16.
    EXPECT_FALSE(router.ReadRouterConfigSpaceBlock(out, kDeviceRoute, 0, 9, 17));
    const auto refused = Find("Internal error:  attempt to read 17 DWORDS from DROM");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, TEST_STATUS_ABORT);
    EXPECT_FALSE(router.WriteRouterConfigSpaceBlock(out, kDeviceRoute, 0, 9, 17));
    EXPECT_TRUE(Logged("Internal error:  attempt to write 17 DWORDS to DROM"));

    ClearLog();
    EXPECT_TRUE(router.ReadRouterConfigSpaceBlock(out, kDeviceRoute, 0, 9, 1));
    EXPECT_TRUE(Logged("Reading 1 item from Router Configuration Space.  Initial offset=9."));
    // Three different values, so a dword that is repeated or lands in the wrong place shows in
    // out[2], which comes from offset 11.
    const std::uint32_t pattern[3] = {0x11111111, 0x22222222, 0x33333333};
    EXPECT_TRUE(router.WriteRouterConfigSpaceBlock(pattern, kDeviceRoute, 0, 9, 3));
    EXPECT_TRUE(router.ReadRouterConfigSpaceBlock(out, kDeviceRoute, 0, 9, 3));
    EXPECT_EQ(out[2], 0x33333333u);
    EXPECT_TRUE(Logged("Reading 3 items from Router Configuration Space.  Initial offset=9."));
    // A count of zero is accepted and succeeds, unlike a count above 16.
    EXPECT_TRUE(router.ReadRouterConfigSpaceBlock(out, kDeviceRoute, 0, 0, 0));
}

TEST(RouterOperationTexts, StatusNames)
{
    struct Case {
        std::uint8_t status;
        ERouterOpcode opcode;
        const char* text;
    };
    // The meaning of a status depends on the opcode: 2 is a retry for NVM Authenticate Write, a
    // missing NVM for Get NVM Sector Size, and invalid for NVM Read. The texts are compared letter
    // for letter.
    for (const Case& c : {Case{0, ROP_NVM_READ, "Success"},
                          Case{1, ROP_QUERY_DP_RESOURCE_AVAILABILITY, "No DP Source Detected and/or Resource Not Available"},
                          Case{1, ROP_DEALLOCATE_DP_RESOURCE, "Resoure was not de-allocated"},
                          Case{1, ROP_GET_CAPABILITIES, "Failed"}, Case{2, ROP_NVM_AUTHENTICATE_WRITE, "Retry NVM Write"},
                          Case{2, ROP_GET_NVM_SECTOR_SIZE, "NVM Not Implemented"},
                          Case{3, ROP_NVM_AUTHENTICATE_WRITE, "NVM Not Implemented"},
                          Case{2, ROP_NVM_READ, "Invalid status for NVM operation NVM Read: 2"},
                          Case{4, ROP_NVM_AUTHENTICATE_WRITE, "Invalid status for NVM operation NVM Authenticate Write: 4"}})
        EXPECT_STREQ(CRouterAccess::RouterOpStatusName(c.status, c.opcode).get(), c.text) << int(c.status);
}

// The print methods work on the values handed to them, so the test below needs the log but no
// InitOn.
class RouterOperationPrints : public AccessBenchTest
{
};

TEST_F(RouterOperationPrints, CommandDwordAndPCIeEntry)
{
    // 0xC1000031 has bits 31 and 30 set for Valid and ONS, status 1 from bit 24 up and opcode 0x31
    // in the low 16 bits.
    CRouterAccess::PrintCommandDword(0xC1000031, Normal);
    EXPECT_TRUE(Logged("Opcode:   0x31 (Get Capabilities)\n  Status:   0x1  (Failed)\n  ONS:      0x1  "
                       "(Operation Not Supported)\n  Valid:    0x1  (Operation Valid (in progress))"));
    CRouterAccess router{RouteString(kDeviceRoute)};
    Data data{};
    // Binary 101: bit 0 is the native PCIe link flag, and the bits above it give adapter number 2.
    data[0] = 0x5;
    // The upper half is the FPB routing ID and the lower half the non-FPB one. Each has the bus in
    // its high byte, then five bits of device and three of function: 0x208 is bus 2, device 1,
    // function 0.
    data[1] = (0x100u << 16) | 0x208u;
    router.ReadPCIeDownstreamEntry(0x0102, data);
    EXPECT_TRUE(Logged("PCIe Downstream Entry Mapping: Entry 2 of 2: 0x00000005 0x01000208"));
    EXPECT_TRUE(Logged("\tNative PCIe Link: 1"));
    EXPECT_TRUE(Logged("\tPCIe Adapter Number: 2"));
    EXPECT_TRUE(Logged("\tNon-FPB Routing ID: 0x208 (b.d.f: 2.1.0)"));
    EXPECT_TRUE(Logged("\tFPB Routing ID: 0x100 (b.d.f: 1.0.0)"));
}

} // namespace
