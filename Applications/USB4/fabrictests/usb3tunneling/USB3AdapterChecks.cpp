// The USB3 adapter fields of a chapter 9 link checked after the path is up: the bandwidth
// handshake's request and acknowledgement, the consumed upstream bandwidth, Link Valid, the port
// link state and the actual link rate against the highest rate both ends support.
#include "fabrictests/usb3tunneling/USB3TunnelingCommon.h"

#include "usb3tunneling/internal/USB3AdapterFields.h"
#include "usb3tunneling/internal/USB3Log.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/usb3tunneling/USB3Tunneling.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <chrono>
#include <string>

using namespace usb3fields;

namespace {

// Deprecated: the row the handshake checks report.
constexpr auto REQ_USB3_BANDWIDTH_HANDSHAKE = static_cast<EUSB4_Assertions>(1898);
// The USB3 Adapter Layer encapsulates every construct in a tunnelled packet of its own.
constexpr auto REQ_USB3_ENCAPSULATION = static_cast<EUSB4_Assertions>(1734);

// Time given to the router between writing the request bit and reading it back.
constexpr auto kRequestReadBack = std::chrono::milliseconds(200);

// One USB3 adapter of the fixture's link: its router and its number.
struct Usb3Adapter
{
    // A reference, so this struct is a short-lived view that owns nothing: the fixture's router
    // has to outlive it.
    USB3TunnelingRouter& router;
    std::uint8_t number;

    // Looks the adapter up on each call and throws if the router has none with this number, so the
    // register helpers below cannot go on with a null adapter.
    const TunnelingAdapter& object() const
    {
        const TunnelingAdapter* adapter = router.getAdapter(number);
        // Adapter 0 is the control adapter: no USB3 adapter has it.
        if (adapter == nullptr)
            DoThrow<ZelRunTimeException>("Unable to find USB3 adapter object.");
        return *adapter;
    }
    // Turns an offset within the USB3 capability into one within the adapter's space. With a
    // capability at dword 0x30, offset 2 becomes 0x32. Callers pass the ADP_USB3_CS_x offsets and
    // must not add the base themselves.
    std::uint16_t dword(std::uint16_t offset) const
    {
        return static_cast<std::uint16_t>(object().m_capabilityOffset + offset);
    }
    // Nothing is cached in this struct: each call issues its own read, which is what lets
    // setCMRField write a field and then check it through the same object.
    std::uint32_t read(std::uint16_t offset) const
    {
        return linkfields::ReadPort(router.m_routeString.get(), number, dword(offset));
    }
    const char* route() const { return router.m_routeString.get(); }
};

// Precondition: the fixture already has a router in its DFP role and a USB3 Down adapter number,
// because the pointer is dereferenced at once.
Usb3Adapter DownAdapterUnderTest(USB3Tunneling& fixture)
{
    return {*fixture.getUSB3Router(fixture.m_dfpRole), fixture.m_usb3DownAdapter};
}

// The adapter of the router under test: its USB3 Down adapter on DFP set-ups, else its USB3 Up adapter.
Usb3Adapter AdapterOfRouterUnderTest(USB3Tunneling& fixture)
{
    // The number and the router are chosen separately, by set-up type and by m_rutRole, and have
    // to describe the same router. On a DFP set-up the router under test holds the Down adapter;
    // otherwise it is the one whose Up adapter is looked up.
    const bool dfp = isDFPSetupType(fixture.m_setup.m_setupType);
    const std::uint8_t number =
        dfp ? fixture.m_usb3DownAdapter : fixture.getUSB3Router(fixture.m_ufpRole)->getAvailableUSB3Up();
    return {*fixture.getUSB3Router(fixture.m_rutRole), number};
}

// Knows two names: a value other than kRateGen2x2 prints as Gen 2x1. The text is therefore no
// proof of the raw field value, which is why the failure in verifyActualLinkRate prints numbers.
const char* RateName(std::uint32_t rate) { return rate == kRateGen2x2 ? "Gen 2x2" : "Gen 2x1"; }

std::uint32_t MaximumRate(const Usb3Adapter& adapter)
{
    const std::uint32_t rate = kMaxSupportedLinkRate.field.get(adapter.read(ADP_USB3_CS_4));
    USB3Log().Info("%s on %s adapter %u is %s", kMaxSupportedLinkRate.name, adapter.route(), unsigned(adapter.number),
                   RateName(rate));
    return rate;
}

} // namespace

bool USB3TunnelingCommon::setCMRField(USB3Tunneling& fixture)
{
    const Usb3Adapter adapter = DownAdapterUnderTest(fixture);
    adapter.read(ADP_USB3_CS_2);
    USB3Log().Info("Setting field %s to 1", kConnectionManagerRequest.name);
    // Writes through the field description, at the same computed dword that the read-back below
    // uses.
    linkfields::WritePortField(adapter.route(), adapter.number, adapter.dword(ADP_USB3_CS_2),
                               kConnectionManagerRequest.field, 1);
    Clock::sleep_for(kRequestReadBack);
    // Success is judged by what the router reports after the pause and not by the write having
    // been issued. The caller gets this result as well as the log entry.
    const bool set = kConnectionManagerRequest.field.get(adapter.read(ADP_USB3_CS_2)) != 0;
    USB3BlankLine();
    if (set) {
        USB3Pass("Field %s set successfully.", kConnectionManagerRequest.name);
    } else {
        USB3Log().Error("Unable to set Field %s to 1.", kConnectionManagerRequest.name);
        USB3Requirement(REQ_USB3_BANDWIDTH_HANDSHAKE);
    }
    USB3BlankLine();
    return set;
}

// The sense is the reverse of setCMRField: here the pass is a field that reads 0, and anything
// else is logged against the same handshake requirement.
bool USB3TunnelingCommon::verifyAckField(USB3Tunneling& fixture)
{
    const Usb3Adapter adapter = DownAdapterUnderTest(fixture);
    USB3Log().Info("Verifying ADP_USB3_CS_1 field %s is set to 0.", kHostControllerAck.name);
    const bool clear = kHostControllerAck.field.get(adapter.read(ADP_USB3_CS_1)) == 0;
    USB3BlankLine();
    if (clear) {
        USB3Pass("ADP_USB3_CS_1 field %s verified to be %u.", kHostControllerAck.name, 0u);
        USB3BlankLine();
        return true;
    }
    USB3Log().Error("ADP_USB3_CS_1 field %s is %u.  Expected 0.", kHostControllerAck.name, 1u);
    USB3BlankLine();
    USB3Requirement(REQ_USB3_BANDWIDTH_HANDSHAKE);
    USB3BlankLine();
    return false;
}

bool USB3TunnelingCommon::verifyConsumedUpstreamBandwidth(USB3Tunneling& fixture)
{
    const Usb3Adapter adapter = DownAdapterUnderTest(fixture);
    USB3Log().Info("Verifying Consumed Upstream Bandwidth <= Allocated Upstream Bandwidth");
    // The two values sit in different registers and are read one after the other, so they are not
    // a snapshot of a single moment.
    const std::uint32_t consumed = kConsumedUpstream.field.get(adapter.read(ADP_USB3_CS_1));
    const std::uint32_t allocated = kAllocatedUpstream.field.get(adapter.read(ADP_USB3_CS_2));
    USB3Log().Info("Field %s is %u", kConsumedUpstream.name, consumed);
    USB3Log().Info("Field %s is %u", kAllocatedUpstream.name, allocated);
    USB3BlankLine();
    // Equality passes: 5 consumed of 5 allocated is accepted, 6 of 5 is a failure.
    if (consumed <= allocated) {
        USB3Pass("Verified that consumed bandwidth <= allocated bandwidth");
        return true;
    }
    // No requirement names this case: it is a failure of its own.
    USB3Log().Fail("Consumed Upstream Bandwidth %u is greater than Allocated Upstream Bandwidth %u", consumed, allocated);
    return false;
}

// Reads the highest rate of both ends of the link and returns the lower one. It needs an Up and a
// Down adapter and throws if either is missing, before any rate is read.
unsigned USB3TunnelingCommon::GetCommonMaximumSupportedLinkRate(USB3Tunneling& fixture)
{
    USB3TunnelingRouter& downstream = *fixture.getUSB3Router(fixture.m_ufpRole);
    const std::uint8_t up = downstream.getAvailableUSB3Up();
    if (up == kNoAdapter)
        DoThrow<ZelRunTimeException>("Unable to find USB3 Up adapter");
    if (fixture.m_usb3DownAdapter == kNoAdapter)
        DoThrow<ZelRunTimeException>("Unable to find USB3 Down adapter");
    const std::uint32_t upRate = MaximumRate({downstream, up});
    const std::uint32_t downRate = MaximumRate(DownAdapterUnderTest(fixture));
    // Taking the minimum relies on the field's encoding growing with the rate. The smaller value
    // is then the fastest rate that both ends can run.
    const std::uint32_t common = std::min(upRate, downRate);
    const bool dfp = isDFPSetupType(fixture.m_setup.m_setupType);
    const std::uint32_t own = dfp ? downRate : upRate;
    const std::uint32_t partner = dfp ? upRate : downRate;
    // Warns just when the product is the faster end. With an own rate of Gen 2x2 and a partner at
    // Gen 2x1, the common rate is Gen 2x1 and the warning is logged; the other way round own
    // equals common and nothing is said.
    if (own != common)
        USB3Log().Warning("UUT supports %s, but the link partner supports a maximum of %s.", RateName(own),
                          RateName(partner));
    return common;
}

// The outcome goes to the log alone, so a caller such as RunReset carries on with its next step
// after a failure.
void USB3TunnelingCommon::verifyLinkValidField(USB3Tunneling& fixture)
{
    USB3BlankLine();
    USB3Log().Info("Verify %s is set to 1 in RUT.", kLinkValid.name);
    USB3BlankLine();
    const Usb3Adapter adapter = AdapterOfRouterUnderTest(fixture);
    if (kLinkValid.field.get(adapter.read(ADP_USB3_CS_4)) != 0) {
        USB3Pass("Verified %s is 1", kLinkValid.name);
        USB3BlankLine();
        return;
    }
    USB3BlankLine();
    USB3Log().Error("%s is 0  %s adapter %u", kLinkValid.name, adapter.route(), unsigned(adapter.number));
    USB3BlankLine();
    USB3Requirement(REQ_USB3_ENCAPSULATION);
}

// Compares the field of the router under test with the expected state and logs the result.
// RunReset uses it before a reset to confirm the starting state, and after a hot reset to confirm
// the return to U0.
void USB3TunnelingCommon::verifyPortLinkState(USB3Tunneling& fixture, ZELE_HUB_PORT_LINK_STATE expected)
{
    USB3BlankLine();
    USB3Log().Info("Make sure PUT is in %s...", CXhciHelper::GetLinkStateString(expected));
    const Usb3Adapter adapter = AdapterOfRouterUnderTest(fixture);
    // Both sides are narrowed to eight bits before the comparison, so the enumeration's underlying
    // type plays no part in it.
    const auto state = static_cast<std::uint8_t>(kPortLinkState.field.get(adapter.read(ADP_USB3_CS_4)));
    if (state == static_cast<std::uint8_t>(expected))
        USB3Pass("Verified ADP_USB3_CS_4 %s = %d", kPortLinkState.name, int(state));
    else
        USB3Log().Fail("Incorrect ADP_USB3_CS_4 %s is %u.  Expected %u", kPortLinkState.name, unsigned(state),
                       unsigned(expected));
}

void USB3TunnelingCommon::verifyActualLinkRate(USB3Tunneling& fixture)
{
    USB3BlankLine();
    USB3Log().Info("Verifying that the Actual Link Rate is equal to the maximum link rate supported by the link...");
    // Has to come first: it supplies the value to compare with, logs the limits of both ends, and
    // throws if an adapter is missing, before the actual rate is read.
    const unsigned common = GetCommonMaximumSupportedLinkRate(fixture);
    USB3Log().Info("Common %s = %s", kMaxSupportedLinkRate.name, RateName(common));
    const Usb3Adapter adapter = AdapterOfRouterUnderTest(fixture);
    const std::uint32_t actual = kActualLinkRate.field.get(adapter.read(ADP_USB3_CS_4));
    USB3Log().Info("PUT %s Adapter %u %s = %s", adapter.route(), unsigned(adapter.number), kActualLinkRate.name,
                   RateName(actual));
    // A direct comparison works only while the actual and maximum rate fields share one encoding.
    // Too fast counts as a failure just as too slow does.
    if (actual == common) {
        USB3Pass("Verified that UUT %s is equal to common maximum.", kActualLinkRate.name);
        USB3BlankLine();
    } else {
        USB3Log().Fail("UUT %s (%d) is not equal to common maximum (%d)", kActualLinkRate.name, int(actual), int(common));
        USB3Requirement(REQ_USB3_ENCAPSULATION);
    }
    FlushOutput(true);
}
