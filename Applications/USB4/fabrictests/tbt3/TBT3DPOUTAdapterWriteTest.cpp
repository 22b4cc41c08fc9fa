// TD 13.2.008: a DP OUT adapter of the device under test, enumerated by a
// TBT3 connection manager, answers a write that flips bit 8 of ADP_DP_CS_3 and
// keeps answering reads of it, and answers a write to dword 10h.
#include "fabrictests/tbt3/TBT3LogicalLayer.h"
#include "fabrictests/tbt3/Tbt3TestFrame.h"
#include "fabrictests/tbt3/Tbt3Tests.h"

#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"
#include "fabricsvc/texts/USB4Texts.h"

namespace {

constexpr EUSB4_Assertions REQ_BIT_8_IGNORED = USB4AssertionOf("13.6.2.2");
constexpr EUSB4_Assertions REQ_WRITE_10H_ANSWERED = USB4AssertionOf("13.6.2.3");
static_assert(REQ_BIT_8_IGNORED == 3141 && REQ_WRITE_10H_ANSWERED == 3142);

constexpr unsigned short kAdpDpCs3 = 3;
constexpr unsigned int kBit8 = 0x100;
constexpr unsigned short kAddress10h = 0x10;

const char* Described(EUSB4EventCode event)
{
    static thread_local CSafeString text;
    text = CUSB4Helper::EventCodeDescription(event, RESPONSE_TO_REQUEST);
    return text.get();
}

void VerifyDpOutAdapter(const std::string& route, std::uint8_t adapter)
{
    ZelLogger& log = *CAppState::Log();
    const char* uut = route.c_str();
    log.Info("");
    log.Info("==============================================");
    log.Info("Verifying DP OUT Adapter %u", unsigned(adapter));
    log.Info("==============================================");
    log.Info("");
    FlushOutput(true);
    log.Info("Starting Part 1 - ADP_DP_3 Register");
    FlushOutput(true);
    const unsigned char capability = findCapabilityPointer(uut, adapter, PROTOCOL_ADAPTER_CAPABILITY);
    if (capability == 0) {
        // Dword 3 of the adapter space is another register: nothing is written there.
        log.Fail("DP OUT Adapter %u has no Protocol Adapter Capability.", unsigned(adapter));
        FlushOutput(true);
        return;
    }
    const auto cs3 = static_cast<unsigned short>(capability + kAdpDpCs3);
    log.Info("Sending a Read Request that targets the ADP_DP_3 register in Adapter Configuration Space...");
    FlushOutput(true);
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(uut, adapter, "PORT", cs3, &value, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    log.Info("Read Response Value: 0x%08x", value);
    FlushOutput(true);

    value ^= kBit8;
    log.Info("Writing 0x%08x to ADP_DP_3...", value);
    FlushOutput(true);
    EUSB4EventCode event = NO_ERROR;
    HALWriteDwordToUSB4ConfigSpace(uut, adapter, "PORT", cs3, value, &event);
    if (event == NO_ERROR)
        Tbt3Passed("Verified that UUT sent a Write Response");
    else {
        log.Fail("UUT did not send a Write Response: %s", Described(event));
        FlushOutput(true);
    }

    log.Info("Sending a Read Request that targets the ADP_DP_3 register in Adapter Configuration Space...");
    FlushOutput(true);
    event = NO_ERROR;
    HALReadDwordFromUSB4ConfigurationSpace(uut, adapter, "PORT", cs3, &value, &event, false);
    if (event == NO_ERROR)
        Tbt3Passed("Verified that UUT sent a Read Response.");
    else
        Tbt3Failed(REQ_BIT_8_IGNORED, "UUT did not send a Read Response: %s", Described(event));

    log.Info("");
    log.Info("Starting Part 2 - Address 10h");
    FlushOutput(true);
    log.Info("Sending a Write Request that targets address 10h...");
    FlushOutput(true);
    event = NO_ERROR;
    HALWriteDwordToUSB4ConfigSpace(uut, adapter, "PORT", kAddress10h, value, &event);
    log.Info("Verifying that UUT sends a Write Response...");
    FlushOutput(true);
    if (event == NO_ERROR)
        Tbt3Passed("Verified that UUT sent a Write Response.");
    else
        Tbt3Failed(REQ_WRITE_10H_ANSWERED, "UUT did not send a Write Response: %s", Described(event));
}

} // namespace

extern "C" bool TD_13_2_008_TBT3DPOUTAdapterWriteTest()
{
    return RunTbt3Test("TD 13.2.008 TBT3 DP OUT Adapter Write Test", [] {
        ZelLogger& log = *CAppState::Log();
        testInit(0);
        const std::string uut = EnumerateSecondRouter();
        log.Info("");
        bool found = false;
        for (const AdapterListEntry& entry : getAdapterList(uut, true, false))
            if (entry.m_type == ADAPTER_TYPE_DP_OUT) {
                found = true;
                VerifyDpOutAdapter(uut, entry.m_adapter);
            }
        if (!found) {
            log.Info("UUT does not have a DP OUT Adapter.  Exiting test....");
            FlushOutput(true);
        }
    });
}
