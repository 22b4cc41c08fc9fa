// The HAL's configuration-space functions on a bench: router and adapter
// spaces, masks, allow-fail variants, routers that refuse or do not answer,
// and the raw packets.
#include "HalFixture.h"

#include "benchsim/fabric/ControlPacketEngine.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/packets/NotificationPackets.h"
#include "fabricsvc/packets/ReadWritePackets.h"
#include "hal/internal/HalState.h"

#include <array>
#include <functional>

namespace {

constexpr unsigned short kHalConfigSpaceTopologyIdLow = 2;
constexpr unsigned short kPastRouterSpace = 0x1F00;
constexpr unsigned char kPastMaxAdapter = 60;
constexpr unsigned int kHalConfigSpaceDeadBeef = 0xDEADBEEF;

class HalConfigSpace : public HalTest
{
protected:
    HalConfigSpace() { InitOn(TwoDeepBench()); }

    std::uint32_t Peek(fabric::Route const& route, unsigned short address)
    {
        return TheFabric().peek(route, fabric::Space::Router, 0, address).value_or(kHalConfigSpaceDeadBeef);
    }
    bool AllowSwitchClear() { return !hal::Manager().getUSB4ControlPortAccess(true)->m_allowResponseTimeout; }
};

TEST_F(HalConfigSpace, ReadsAndWritesReachBothSpacesTwoRoutersDeep)
{
    EUSB4EventCode code = ERR_CONN;
    EXPECT_EQ(HALWriteDwordToUSB4ConfigSpace(kDevice2Text, 0, "device", kHalConfigSpaceTopologyIdLow, 0x5678, false, &code),
              TEST_STATUS_PASS);
    EXPECT_EQ(code, NO_ERROR);
    unsigned int value = 0;
    EXPECT_EQ(HALReadDwordFromUSB4ConfigurationSpace(kDevice2Text, 0, "DEVICE", kHalConfigSpaceTopologyIdLow, &value,
                                                     PASSIVE_PROCESS, EXERCISER_DELAY),
              TEST_STATUS_PASS);
    EXPECT_EQ(value, 0x5678u);

    // "port" and "Port" name the adapter space.
    const std::uint32_t lane = TheFabric().peek(fabric::Route{1}, fabric::Space::Adapter, 1, 0).value();
    EXPECT_EQ(HALReadDwordFromUSB4ConfigurationSpace(kDevice1Text, 1, "Port", 0, &value, &code, false),
              TEST_STATUS_PASS);
    EXPECT_EQ(value, lane);

    EXPECT_EQ(HALWriteDwordWithMaskToUSB4ConfigSpace(kDevice2Text, 0, "DEVICE", kHalConfigSpaceTopologyIdLow, 0x1200, 0xFF00, false),
              TEST_STATUS_PASS);
    EXPECT_EQ(Peek(fabric::Route{1, 3}, kHalConfigSpaceTopologyIdLow), 0x1278u);

    EXPECT_EQ(HALWriteQwordWithMaskToUSB4ConfigurationSpace(kDevice2Text, 0, "DEVICE", kHalConfigSpaceTopologyIdLow,
                                                            0x0000000300000301ul, 0x00000003FFFFFFFFul),
              TEST_STATUS_PASS);
    unsigned long qword = 0;
    EXPECT_EQ(HALReadQwordFromUSB4ConfigurationSpace(kDevice2Text, 0, "DEVICE", kHalConfigSpaceTopologyIdLow, &qword),
              TEST_STATUS_PASS);
    EXPECT_EQ(qword, 0x8000000300000301ul) << "the valid bit outside the mask stays";

    std::array<unsigned int, 2> dwords{0x11, 0x22};
    HALWriteRegistersToUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", kHalConfigSpaceTopologyIdLow, 2, dwords.data(), 8, false);
    std::array<unsigned int, 4> read{};
    unsigned char size = 0;
    HALReadRegistersFromUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", 0, 4, read.data(), 16, &code, &size, false);
    EXPECT_EQ(code, NO_ERROR);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(read[kHalConfigSpaceTopologyIdLow], 0x11u);

    unsigned char adapter = 0;
    EXPECT_EQ(HALGetPortNumberFromUSB4ConfigSpaceReadRequest(kDevice2Text, &adapter, false), TEST_STATUS_PASS);
    EXPECT_EQ(adapter, 1);
}

TEST_F(HalConfigSpace, TheEverydayReadLogsTheRefusalAndThrowsItsOwnText)
{
    unsigned int value = 7;
    EXPECT_EQ(ThrownText([&] {
                  HALReadDwordFromUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", kPastRouterSpace, &value,
                                                         PASSIVE_PROCESS, EXERCISER_NO_DELAY);
              }),
              "Read from config space failed");
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(Logged("HAL Error: Failed to read from: route 0 0 0 0 0 0 1, cs DEVICE, port 0, offset 7936: Error "
                       "reading Dword from route 0 0 0 0 0 0 1, cs DEVICE, port 0, offset 7936: "));
    ClearLines();
    EXPECT_EQ(ThrownText([&] {
                  HALReadDwordFromUSB4ConfigurationSpace(kDevice1Text, 0, "lane", 0, &value, PASSIVE_PROCESS,
                                                         EXERCISER_NO_DELAY);
              }),
              "Read from config space failed");
    EXPECT_TRUE(Logged("Unknown HAL Config Space: LANE"));
}

struct RefusedRead
{
    char const* name;
    std::function<TEST_STATUS(unsigned int*, EUSB4EventCode*)> read;
    TEST_STATUS status;        // returned
    std::string thrown;        // or thrown
    EUSB4EventCode code;       // stored
    unsigned int value;        // left in the value
};

TEST_F(HalConfigSpace, EachReadVariantDecidesWhatARefusalDoes)
{
    auto allowFail = [](EAllowFail allow) {
        return [allow](unsigned int* value, EUSB4EventCode* code) {
            return HALReadDwordFromUSB4ConfigurationSpace(kDevice1Text, kPastMaxAdapter, "PORT", 0, value, allow,
                                                          code, nullptr);
        };
    };
    const std::vector<RefusedRead> cases = {
        {"allow fail 1 on a missing adapter", allowFail(ALLOW_FAIL_TIMEOUT), TEST_STATUS_PASS, "", ERR_ADP, kHalConfigSpaceDeadBeef},
        {"allow fail 2 on a missing adapter", allowFail(ALLOW_FAIL_ANY), TEST_STATUS_PASS, "", ERR_ADP, kHalConfigSpaceDeadBeef},
        {"allow fail 0 on a missing adapter", allowFail(ALLOW_FAIL_NONE), 0,
         "HAL Error: Failed to read from route 0 0 0 0 0 0 1, cs PORT, port 60, offset 0", ERR_ADP, 1},
        {"with a code pointer", [](unsigned int* value, EUSB4EventCode* code) {
             return HALReadDwordFromUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", kPastRouterSpace, value, code,
                                                           false);
         }, TEST_STATUS_FAIL, "", ERR_ADDR, 1},
    };
    for (RefusedRead const& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int value = 1;
        EUSB4EventCode code = NO_ERROR;
        TEST_STATUS status = 0;
        EXPECT_EQ(ThrownText([&] { status = c.read(&value, &code); }), c.thrown);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(value, c.value);
        EXPECT_TRUE(AllowSwitchClear());
    }
}

TEST_F(HalConfigSpace, AQwordReadThatIsRefusedThrowsLikeADwordRead)
{
    unsigned long value = 5;
    EXPECT_EQ(ThrownText([&] {
                  HALReadQwordFromUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", kPastRouterSpace, &value);
              }),
              "Read from config space failed");
    EXPECT_EQ(value, 5u);
    EUSB4EventCode code = NO_ERROR;
    EXPECT_EQ(HALReadQwordFromUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", kPastRouterSpace, &value, &code),
              TEST_STATUS_PASS);
    EXPECT_EQ(code, ERR_ADDR);
    EXPECT_EQ(value, 5u) << "stored only when the answer came";
}

// Device 1, the router under test, answers a two-dword path read with three.
class HalMalformedPathRead : public HalTest
{
protected:
    HalMalformedPathRead() { InitOn(TwoDeepBench().fault("router.path.read_size_grows")); }
};

TEST_F(HalMalformedPathRead, AQwordReadWithAnEventCodeTellsARefusedAnswerByItsStatus)
{
    unsigned long value = 5;
    EUSB4EventCode code = NO_ERROR;
    EXPECT_EQ(HALReadQwordFromUSB4ConfigurationSpace(kDevice1Text, 1, "PATH", 0, &value, &code), TEST_STATUS_FAIL);
    EXPECT_EQ(code, NO_ERROR) << "untouched";
    EXPECT_EQ(value, 5u) << "untouched";
    EXPECT_TRUE(Logged("Read Response contains 3 DWs (Expected 2 DWs)"));
    EXPECT_FALSE(hal::Manager().getUSB4ControlPortAccess(true)->m_allowResponseTimeout);
    EXPECT_EQ(HALReadQwordFromUSB4ConfigurationSpace(kDevice2Text, 1, "PATH", 0, &value, &code), TEST_STATUS_PASS)
        << "device 2 answers as it should";
    EXPECT_EQ(code, NO_ERROR);
}

TEST_F(HalConfigSpace, RegisterReadsThrowOrReportByVariant)
{
    std::array<unsigned int, 1> read{};
    EXPECT_EQ(ThrownText([&] {
                  HALReadRegistersFromUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", kPastRouterSpace, 1,
                                                             read.data(), 4, false);
              }),
              "HAL Error: Failed to read from: route 0 0 0 0 0 0 1, cs DEVICE, DWORD Index 7936, DWORDs number 1");
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines().back().status, TEST_STATUS_FAIL) << "a failure of the running test";
    EUSB4EventCode code = NO_ERROR;
    HALReadRegistersFromUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", kPastRouterSpace, 1, read.data(), 4, &code,
                                               false);
    EXPECT_EQ(code, ERR_ADDR);
}

TEST_F(HalConfigSpace, AllowFailWriteTellsAFailureBeforeAnyAnswerFromARefusal)
{
    EUSB4EventCode code = ERR_CONN;
    EXPECT_EQ(HALWriteDwordToUSB4ConfigSpace(kDevice1Text, 0, "DEVICE", kPastRouterSpace, 1, true, &code),
              TEST_STATUS_PASS);
    EXPECT_EQ(code, ERR_ADDR);
    // No answer came at all: a failed write.
    EXPECT_EQ(HALWriteDwordToUSB4ConfigSpace(kDevice1Text, 0, "LANE", 0, 1, true, &code), TEST_STATUS_FAIL);
    EXPECT_EQ(code, NO_ERROR);
    EXPECT_EQ(ThrownText([&] { HALWriteDwordToUSB4ConfigSpace(kDevice1Text, 0, "DEVICE", kPastRouterSpace, 1, false, &code); }),
              "HAL Error: Failed to write to: route 0 0 0 0 0 0 1, cs DEVICE, DWORD 7936");
    EXPECT_TRUE(AllowSwitchClear());
    EXPECT_EQ(HALWriteDwordToUSB4ConfigSpace(kDevice1Text, 0, "DEVICE", kPastRouterSpace, 1, &code), TEST_STATUS_PASS);
    EXPECT_EQ(code, ERR_ADDR);
}

TEST_F(HalConfigSpace, AMaskedWriteWhoseReadIsRefusedWritesNothing)
{
    const std::uint64_t mark = Mark();
    EUSB4EventCode code = NO_ERROR;
    EXPECT_EQ(HALWriteDwordWithMaskToUSB4ConfigSpace(kDevice1Text, 0, "DEVICE", kPastRouterSpace, 1, 1, &code),
              TEST_STATUS_PASS);
    EXPECT_EQ(code, ERR_ADDR);
    EXPECT_EQ(SentSince(mark).size(), 1u);
    EXPECT_EQ(ThrownText([&] {
                  HALWriteDwordWithMaskToUSB4ConfigSpace(kDevice1Text, 0, "DEVICE", kPastRouterSpace, 1, 1, false);
              }),
              "HAL error:  Failed to write to:  route 0 0 0 0 0 0 1, cs DEVICE, port 0, DWORD 7936");
    EXPECT_EQ(ThrownText([&] {
                  HALWriteQwordWithMaskToUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", kPastRouterSpace, 1, 1);
              }),
              "HAL Error: Failed to read from: route 0 0 0 0 0 0 1, port 0, cs DEVICE, DWORD 7936");
}

TEST_F(HalConfigSpace, RawPacketKindsSendWhatTheirPdfNames)
{
    unsigned int data = 0x55;
    std::uint64_t mark = Mark();
    HALSendUSB4ConfigurationSpaceControlPacket(kDevice1Text, 0, "DEVICE", 0, &data, false, true, PDF_NOTIFICATION,
                                               PDF_NONE);
    auto sent = SentSince(mark);
    ASSERT_EQ(sent.size(), 16u);
    for (unsigned int code = 0; code < 16; ++code)
        EXPECT_EQ(ConfigPacketNotification(sent[code].data(), unsigned(sent[code].size())).EventCode(), code);

    mark = Mark();
    for (EUSB4ControlProtocol kind : {PDF_NONE, PDF_HOT_PLUG, PDF_INTER_DOMAIN_REQUEST, PDF_INTER_DOMAIN_RESPONSE})
        HALSendUSB4ConfigurationSpaceControlPacket(kDevice1Text, 0, "DEVICE", 0, &data, false, true, kind, PDF_NONE);
    EXPECT_TRUE(SentSince(mark).empty());

    HALSendUSB4ConfigurationSpaceControlPacket(kDevice1Text, 0, "DEVICE", kHalConfigSpaceTopologyIdLow, &data, false, true,
                                               PDF_WRITE, PDF_NONE);
    HALSendUSB4ErrorNotificationAck(kDevice1Text);
    HALSendUSB4EnhancedErrorNotificationAck(kDevice1Text);
    sent = SentSince(mark);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(ConfigPacketWriteRequest(sent[0].data(), unsigned(sent[0].size())).DataDword(0), 0x55u);
    EXPECT_EQ(sent[1].size(), 16u) << "the caller's descriptor length";
    EXPECT_TRUE(Logged("Sending Enhanced Notification Acknowledgement Packet for Error Notification on 0 0 0 0 0 0 1."));
    EXPECT_EQ(ThrownText([&] {
                  HALSendUSB4ConfigurationSpaceControlPacket(kDevice1Text, 0, "DEVICE", 0, nullptr, false, true,
                                                             PDF_READ, PDF_NONE);
              }),
              "HAL Error: Failed to read from: route 0 0 0 0 0 0 1, cs DEVICE, port 0, offset 0");
}

//   [Host]
//     1 |
//   [Device 1]  answers no control packet
class SilentRouter : public HalTest
{
protected:
    SilentRouter()
    {
        InitOnUnenumerated(BenchBuilder().host().device(0, 1).fault(fabric::kRouterSilent));
        WriteTopologyIds(fabric::Route{}, false);
    }
};

TEST_F(SilentRouter, ARouterThatDoesNotAnswerTimesOutOrFails)
{
    unsigned int value = 1;
    EUSB4EventCode code = NO_ERROR;
    EXPECT_EQ(HALReadDwordFromUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", 0, &value, ALLOW_FAIL_TIMEOUT, &code,
                                                     nullptr),
              TEST_STATUS_FAIL);
    EXPECT_EQ(value, kHalConfigSpaceDeadBeef);
    EXPECT_EQ(code, RESPONSE_TIMED_OUT);
    EXPECT_FALSE(hal::Manager().getUSB4ControlPortAccess(true)->m_allowResponseTimeout);

    EXPECT_EQ(ThrownText([&] {
                  HALReadDwordFromUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", 0, &value, PASSIVE_PROCESS,
                                                         EXERCISER_NO_DELAY);
              }),
              "Read from config space failed");
    EXPECT_TRUE(Logged("0 packets received (packet timeout expired)"));

    unsigned long qword = 1;
    EXPECT_EQ(HALReadQwordFromUSB4ConfigurationSpace(kDevice1Text, 0, "DEVICE", 0, &qword, true), TEST_STATUS_PASS);
    EXPECT_EQ(qword, kHalConfigSpaceDeadBeef);
    EXPECT_EQ(HALWriteDwordToUSB4ConfigSpace(kDevice1Text, 0, "DEVICE", 2, 1, true, &code), TEST_STATUS_PASS);
    EXPECT_EQ(code, RESPONSE_TIMED_OUT);
}

} // namespace
