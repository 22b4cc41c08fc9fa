// The rest of the HAL on a bench: the host router reset and its wait, the
// reset procedure through its test hook, hot plug events, interrupts and
// counters, PCI headers, tunnelled sends and the notification wait.
#include "HalFixture.h"

#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/hostif/USB4Device.h"
#include "fabricsvc/packets/PlugEventPacket.h"
#include "fabricsvc/packets/ReadWritePackets.h"
#include "fabricsvc/pci/PciCore.h"
#include "hal/internal/HalState.h"

#include <array>

namespace {

class HalRings : public HalTest
{
protected:
    HalRings() { InitOn(TwoDeepBench()); }
    USB4ControlPortAccess& Port() { return *hal::Manager().getUSB4ControlPortAccess(true); }
};

TEST_F(HalRings, TheHostRouterResetCompletesWithinItsWait)
{
    EXPECT_EQ(HALResetHostRouter(), TEST_STATUS_PASS);
    EXPECT_TRUE(HALpollForHostRouterResetBit());
    EXPECT_FALSE(Logged("Wait for Host Router Reset Bit failed"));
    EXPECT_TRUE(Logged("Resetting Host Router."));
}

//   [Host] whose host router reset bit never clears
class StuckHostRouterReset : public HalTest
{
protected:
    StuckHostRouterReset() { InitOn(BenchBuilder().host().fault("host_interface.router_reset.stuck")); }
};

TEST_F(StuckHostRouterReset, TheWaitForTheResetBitFailsOnce)
{
    EXPECT_EQ(HALResetHostRouter(), TEST_STATUS_PASS);
    EXPECT_FALSE(HALpollForHostRouterResetBit());
    std::size_t fails = 0;
    for (LoggedLine const& line : Lines())
        if (line.text.find("Wait for Host Router Reset Bit failed after") != std::string::npos) {
            ++fails;
            EXPECT_EQ(line.status, TEST_STATUS_FAIL);
        }
    EXPECT_EQ(fails, 1u);
}

//   [Host]
//     1 |
//   [Device 1] TBT3
class ResetProcedure : public HalTest
{
protected:
    ResetProcedure() { InitOn(BenchBuilder().host().device(0, 1).tbt3()); }
    USB4ControlPortAccess& Port() { return *hal::Manager().getUSB4ControlPortAccess(true); }
};

struct HalRingsFrame
{
    bool write;
    unsigned short address;
    unsigned int value;
};

std::vector<HalRingsFrame> Decode(std::vector<std::vector<std::uint8_t>> const& frames)
{
    std::vector<HalRingsFrame> decoded;
    for (auto const& bytes : frames) {
        if (bytes.size() == 16) {
            decoded.push_back({false, ConfigPacketReadRequest(bytes.data(), 16).Address(), 0});
        } else {
            const ConfigPacketWriteRequest write(bytes.data(), unsigned(bytes.size()));
            decoded.push_back({true, write.Address(), write.DataDword(0)});
        }
    }
    return decoded;
}

TEST_F(ResetProcedure, WithTheRecordsDefaultsItStopsAfterItsFirstRead)
{
    const std::uint64_t mark = Mark();
    EXPECT_EQ(ThrownText([&] { hal::Manager().GetResetManager().TRPOCReset(Port(), kDevice1Text); }),
              "Register offset 0x34(52) is not initialized");
    EXPECT_EQ(SentSince(mark).size(), 1u);
    EXPECT_EQ(ThrownText([&] { hal::Manager().GetResetManager().TRPOCReset(Port(), "0 0 0 0 0 0 3"); }),
              "Error packet received in response to read request. Error code 0");
}

TEST_F(ResetProcedure, WithItsRegistersNamedTheRouterSeesTheWholeSequence)
{
    constexpr unsigned short kEntry50 = 0x78, kEntry52 = 0x70, kEntry53 = 0x74;
    USB4Device record;
    record.SetRegisterOffset(USB4_REGISTER_HOST_ROUTER_RESET_50, kEntry50);
    record.SetRegisterOffset(USB4_REGISTER_HOST_ROUTER_RESET_52, kEntry52);
    record.SetRegisterOffset(USB4_REGISTER_HOST_ROUTER_RESET_53, kEntry53);
    const std::uint64_t mark = Mark();
    hal::Manager().GetResetManager().TRPOCReset(Port(), kDevice1Text, record);
    const std::vector<HalRingsFrame> seen = Decode(SentSince(mark));
    const std::vector<std::pair<bool, unsigned short>> expected = {
        {false, 0},       {false, kEntry52}, {true, kEntry52}, {false, kEntry53},         {true, kEntry53},
        {false, kEntry53 + 0x100}, {true, kEntry53 + 0x100}, {false, kEntry52}, {true, kEntry52},
        {false, kEntry53}, {true, kEntry53},  {false, kEntry53 + 0x100}, {true, kEntry53 + 0x100},
        {false, kEntry50}, {true, kEntry50}};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].write, expected[i].first) << i;
        EXPECT_EQ(seen[i].address, expected[i].second) << i;
    }
    EXPECT_EQ(seen[2].value & 0x2FB, 0x2FBu) << "set under mask 0x2FB";
    EXPECT_EQ(seen[4].value & 0x10, 0x10u);
    EXPECT_EQ(seen[8].value & 0x3FF, 0u) << "cleared under mask 0x3FF";
    EXPECT_EQ(seen[10].value & 0xF90, 0xF80u);
    EXPECT_EQ(seen[14].value & (1u << 26), 1u << 26);
}

TEST_F(HalRings, HotPlugEventsAreRecordedInTheOrderTheyCame)
{
    EXPECT_FALSE(HALGetHotPluggedStatus(sv_wrapper(kDevice1Text), 3).present);
    unsigned int value = 0;
    // Enumerated, Device 1 may report what happens below it.
    HALWriteDwordToUSB4ConfigSpace(kDevice1Text, 0, "DEVICE", 2, 1, static_cast<EUSB4EventCode*>(nullptr));
    HALWriteDwordToUSB4ConfigSpace(kDevice1Text, 0, "DEVICE", 3, 0x80000000u, static_cast<EUSB4EventCode*>(nullptr));
    TheFabric().unplug(fabric::Route{1, 3});
    HALClearAndAckRxRing();
    HALHotPlugStatus status = HALGetHotPluggedStatus(sv_wrapper(kDevice1Text), 3);
    EXPECT_TRUE(status.present);
    EXPECT_FALSE(status.plugged);
    TheFabric().plug(fabric::Route{1, 3});
    m_clock.advance(std::chrono::seconds(1));
    HALClearAndAckRxRing();
    status = HALGetHotPluggedStatus(sv_wrapper(kDevice1Text), 3);
    EXPECT_TRUE(status.present);
    EXPECT_TRUE(status.plugged);
    EXPECT_EQ(TheFabric().unacknowledgedHotPlugs(fabric::Route{1}), 0u);
    (void)value;
}

TEST_F(HalRings, AHandedOverPlugEventIsProcessedOnRequest)
{
    EXPECT_EQ(HALSetProcessedHotPlugPacket(nullptr), TEST_STATUS_PASS);
    EXPECT_EQ(Port().m_pendingPlugEvent.adapterNumber, 0);
    ConfigPacketPlugEvent event(RouteString(1, 0, 0, 0, 0, 0, 0, true), 3, true);
    EXPECT_EQ(HALSetProcessedHotPlugPacket(&event), TEST_STATUS_PASS);
    EXPECT_EQ(Port().m_pendingPlugEvent.adapterNumber, 3);
    const std::uint64_t mark = Mark();
    EXPECT_EQ(HALProcessPlugPacket(false), TEST_STATUS_PASS);
    EXPECT_EQ(HALProcessPlugPacket(false), TEST_STATUS_PASS);
    EXPECT_EQ(SentSince(mark).size(), 1u) << "one HP_ACK";
    EXPECT_FALSE(HALGetHotPluggedStatus(sv_wrapper(kDevice1Text), 3).plugged);
    EXPECT_EQ(HALProcessPlugPacket(true), TEST_STATUS_PASS);
    EXPECT_EQ(SentSince(mark).size(), 2u) << "the last one again";
}

TEST_F(HalRings, InterruptCountersCountAndClear)
{
    EXPECT_EQ(HALSetInterrupts(0, 0, true), TEST_STATUS_PASS);
    unsigned int value = 0;
    ASSERT_EQ(HALReadDwordFromUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", 0, &value, PASSIVE_PROCESS,
                                                     EXERCISER_NO_DELAY),
              TEST_STATUS_PASS);
    unsigned long tx = 0, rx = 0;
    EXPECT_EQ(HALGetInterruptsCounter(USB4_INTERRUPT_TX_RING, 0, &tx), TEST_STATUS_PASS);
    EXPECT_EQ(HALGetInterruptsCounter(USB4_INTERRUPT_RX_RING, 0, &rx), TEST_STATUS_PASS);
    EXPECT_EQ(tx, 0u) << "requests go without Interrupt Enable";
    EXPECT_GE(rx, 1u);
    bool masked = false;
    EXPECT_EQ(HALGetInterruptMaskingValue(USB4_INTERRUPT_TX_RING, 0, &masked), TEST_STATUS_PASS);
    EXPECT_TRUE(masked);
    EXPECT_EQ(HALClearInterruptsCounters(), TEST_STATUS_PASS);
    EXPECT_EQ(HALGetInterruptsCounter(USB4_INTERRUPT_RX_RING, 0, &rx), TEST_STATUS_PASS);
    EXPECT_EQ(rx, 0u);
    // The driver keeps no totals: its answer reaches the test as the HAL's failure.
    EXPECT_EQ(ThrownText([&] { HALGetInterruptsTotalCounter(USB4_INTERRUPT_RX_RING, &rx); }),
              "HAL Error: Failed to get interrupts total counter.");
    EXPECT_TRUE(Logged("Unimplemented IOCTL call"));
    EXPECT_EQ(HALResetISR(), TEST_STATUS_PASS);
}

TEST_F(HalRings, RegistersCapabilitiesAndInterruptStatusBits)
{
    unsigned short paths = 0;
    EXPECT_EQ(HALGetTotalPaths(&paths), TEST_STATUS_PASS);
    EXPECT_EQ(paths, 12);
    unsigned int value = 0;
    EXPECT_EQ(HALReadPCIHostInterface(0x39640, &value), TEST_STATUS_PASS);
    EXPECT_EQ(value & 0x7FF, 12u);
    EXPECT_EQ(HALReadHostInterfaceRegister(0x39640) & 0x7FF, 12u);
    EXPECT_EQ(ThrownText([] { HALReadHostInterfaceRegister(0x7FFFFFF0); }).rfind("HAL Error: Failed to read register:\n    ", 0), 0u);
    bool set = true;
    EXPECT_EQ(HALCheckTXInterruptStatus(33, &set), TEST_STATUS_PASS);
    EXPECT_FALSE(set) << "bit 33 is bit 1, clear after the interrupts were taken";
    bool recognized = false;
    EXPECT_EQ(HALIsKestrelDriverRecognized(&recognized), TEST_STATUS_PASS);
    EXPECT_TRUE(recognized);
    unsigned char bit = 1;
    EXPECT_EQ(HALGetHostRouterResetBit(&bit), TEST_STATUS_PASS);
    EXPECT_EQ(bit, 0);
}

TEST_F(HalRings, RingControlOfAnUnknownKindChangesNothing)
{
    const std::uint32_t before = TheHostInterface().peekRegister(0x29800 + 32);
    EXPECT_EQ(HALSetRingControl(RingID{2, 1}, true, false, 0, true, PDF_READ, PDF_READ), TEST_STATUS_PASS);
    EXPECT_EQ(TheHostInterface().peekRegister(0x29800 + 32), before);
    EXPECT_EQ(HALSetRingControl(RingID{RingID::RECEIVE, 1}, true, false, 1, true, PDF_READ, PDF_WRITE),
              TEST_STATUS_PASS);
    EXPECT_NE(TheHostInterface().peekRegister(0x29800 + 32) & 0x80000000u, 0u) << "enabled";
    unsigned int pending = 7;
    EXPECT_EQ(HALGetPendingReceiveDescriptors(RingID{RingID::RECEIVE, 1}, &pending), TEST_STATUS_PASS);
    EXPECT_EQ(pending, 0u);
}

TEST_F(HalRings, TunnelledSendsReportWhatTheRingDid)
{
    EUSB4EventCode result = NO_ERROR;
    // Ring 1 is not enabled: it sends nothing.
    EXPECT_EQ(HALSendUSB4HostInterfaceTunneledPacket(1, 64, INCREMENTAL_BYTE, false, &result, true, PDF_MAX, PDF_READ),
              TEST_STATUS_PASS);
    EXPECT_EQ(result, RESPONSE_TIMED_OUT);
    EXPECT_FALSE(Port().m_allowTransmitFailure);
    EXPECT_EQ(HALEnableRing(RingID{RingID::TRANSMIT, 1}), TEST_STATUS_PASS);
    EXPECT_EQ(HALSendUSB4HostInterfaceTunneledFrame(1, 300, INCREMENTAL_BYTE, 2, false, PDF_MAX, PDF_READ, &result,
                                                    false),
              TEST_STATUS_PASS);
    EXPECT_EQ(result, NO_ERROR);
    // A ring that does not exist: an exception, which allow failure turns into a failed send.
    EXPECT_EQ(HALSendUSB4HostInterfaceTunneledPacket(20, 64, INCREMENTAL_BYTE, false, &result, true, PDF_MAX, PDF_READ),
              TEST_STATUS_FAIL);
    EXPECT_EQ(result, RESPONSE_TIMED_OUT);
    EXPECT_EQ(ThrownText([&] {
                  HALSendUSB4HostInterfaceTunneledPacket(20, 64, INCREMENTAL_BYTE, false, &result, false, PDF_MAX,
                                                         PDF_READ);
              }),
              "HAL Error: Failed to send Host Interface tunneled packets.");
}

TEST_F(HalRings, AnErrorPacketThatNeverComesGives255)
{
    unsigned int count = 9;
    EXPECT_EQ(HALReadErrorPacket(ERR_LINK, 1000, &count, nullptr, nullptr, nullptr, nullptr, ACKNOWLEDGE_EVENT_PROCESS),
              NO_ERROR);
    EXPECT_EQ(count, 0u);
    SetRingManagerTimeout(20);
    EXPECT_EQ(RingManager::RING_TIMEOUT_SETTING, 20u);
    SetRingManagerDefaultTimeout();
    EXPECT_EQ(RingManager::RING_TIMEOUT_SETTING, 500u);
    bool empty = false;
    EXPECT_EQ(HALCheckRing0ReceiveEmpty(&empty), TEST_STATUS_PASS);
    EXPECT_TRUE(empty);
}

TEST_F(HalRings, APciHeaderIsReadByDeviceIdentifier)
{
    ASSERT_EQ(core::Core_RescanPCIBus(), 1u);
    std::array<std::uint8_t, 4> identity{};
    EXPECT_EQ(HALGetPCIHeader(0x5678, identity.data(), 0, 4), TEST_STATUS_PASS);
    EXPECT_EQ(identity, (std::array<std::uint8_t, 4>{0x34, 0x12, 0x78, 0x56}));
    std::array<std::uint8_t, 16> header{};
    EXPECT_EQ(HALGetSelectedDevicePCIHeader(header.data()), TEST_STATUS_PASS);
    EXPECT_EQ(HALGetPCIHeader(0x5678, identity.data(), 4094, 4), TEST_STATUS_FAIL) << "past the space";
}

//   [Host] whose PCI headers cannot be read past their identity
class UnreadableHeaders : public HalTest
{
protected:
    UnreadableHeaders() { InitOn(BenchBuilder().host().fault("pci_tree.header.unreadable")); }
};

TEST_F(UnreadableHeaders, AFailedHeaderReadFails)
{
    ASSERT_EQ(core::Core_RescanPCIBus(), 1u);
    std::array<std::uint8_t, 16> header{};
    EXPECT_EQ(HALGetPCIHeader(0x5678, header.data(), 0, 16), TEST_STATUS_FAIL);
}

} // namespace
