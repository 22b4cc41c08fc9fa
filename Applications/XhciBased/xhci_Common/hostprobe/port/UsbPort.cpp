/*
 * Turns port operations such as enable, suspend, reset and power into set-feature and
 * clear-feature calls, and carries them out for xHCI root ports through the test interface. The
 * base class maps an operation to virtual feature calls, so a derived port supplies those calls
 * and the status queries. Root-port status questions start with a read of PORTSC, which one switch
 * decodes by selector, with PORTPMSC read as well for L1. Suspending into L1 and resuming start a
 * transition through a feature call, then use those queries or fixed waits to let the link settle.
 */
#include "hostprobe/port/UsbPort.h"

#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/tree/DeviceNode.h"
#include "internal/PortRegisters.h"
#include "internal/StatusCodes.h"
#include "internal/SupportedProtocols.h"
#include "internal/Waits.h"
#include "kernelgate/XhciRegisters.h"

#include <array>
#include <cstring>

namespace {

constexpr std::uint32_t kUsbPortResumeRoundMs = 10;
// On a USB 2 root port software times the resume signalling. USB 2.0 asks for at least 20 ms, so
// this value must not drop below that.
constexpr std::uint32_t kResumeSignallingMs = 50;
constexpr std::uint32_t kL1SettleMs = 2;
// The selector that reads the raw L1 status of a root port.
constexpr std::uint32_t kL1Success = xhci::L1S_SUCCESS;

std::uint32_t Pls(std::uint32_t portsc) { return (portsc & xhci::PORTSC_PLS_MASK) >> xhci::PORTSC_PLS_SHIFT; }

} // namespace

CPort::CPort(std::uint8_t portNumber) : m_PortNumber(portNumber) {}
CPort::~CPort() = default;

RETURN_CODE CPort::Disable() { return ClearPortFeature(PORT_ENABLE, std::uint8_t{0}); }
RETURN_CODE CPort::Enable() { return SetPortFeature(PORT_ENABLE, TS_TEST_MODE_NONE, TS_PORT_INDICATOR_AUTOMATIC); }
RETURN_CODE CPort::Suspend() { return SetPortFeature(PORT_SUSPEND, TS_TEST_MODE_NONE, TS_PORT_INDICATOR_AUTOMATIC); }
// The warm flag has no effect here; CXHCIHostPort overrides this to pick a warm reset.
RETURN_CODE CPort::Reset(bool) { return SetPortFeature(PORT_RESET, TS_TEST_MODE_NONE, TS_PORT_INDICATOR_AUTOMATIC); }
RETURN_CODE CPort::PowerON() { return SetPortFeature(PORT_POWER, TS_TEST_MODE_NONE, TS_PORT_INDICATOR_AUTOMATIC); }
RETURN_CODE CPort::PowerOFF() { return ClearPortFeature(PORT_POWER, std::uint8_t{0}); }
RETURN_CODE CPort::SetTestMode(TS_TEST_MODE_SELECTOR mode)
{
    return SetPortFeature(PORT_TEST, mode, TS_PORT_INDICATOR_AUTOMATIC);
}
RETURN_CODE CPort::SetIndicatorMode(TS_PORT_INDICATOR_MODE mode)
{
    return SetPortFeature(PORT_INDICATOR, TS_TEST_MODE_NONE, mode);
}
// Default for ports without L1 handling: it fails and leaves the status byte unwritten.
RETURN_CODE CPort::L1Suspend(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t*, std::uint8_t)
{
    return status::Failed;
}
RETURN_CODE CPort::L1Resume(std::uint8_t) { return status::Failed; }
std::uint8_t CPort::GetPortNumber() const { return m_PortNumber; }
bool CPort::IsSuperSpeed() const { return m_SuperSpeed; }
void CPort::SetSuperSpeed(bool superSpeed) { m_SuperSpeed = superSpeed; }
RETURN_CODE CPort::GetPortStatus(void*) { return status::Failed; }
RETURN_CODE CPort::GetPortStatus(std::uint8_t, std::uint16_t, void*) { return status::Failed; }
RETURN_CODE CPort::GetLinkPartnerDescriptor() { return status::Failed; }

// Answers "no" with a success code, so a caller can tell an unsupported feature from a query that
// failed.
RETURN_CODE CPort::SupportsL1C(bool& supported)
{
    supported = false;
    return status::Success;
}

RETURN_CODE CPort::SetAndTestPortFeature(std::uint8_t*, std::uint16_t, std::uint8_t, std::uint8_t)
{
    return status::Failed;
}

// The added 1 gives a wait even when the three counts are zero: 10 rounds, or 100 ms. Counts of 2,
// 0 and 1 give (3 + 1) * 10 = 40 rounds, or 400 ms.
std::uint32_t CPort::ResumeRounds() const
{
    return (static_cast<std::uint32_t>(m_ResumeLatency[0]) + m_ResumeLatency[1] + m_ResumeLatency[2] + 1) * 10;
}

// Keeps the address of the caller's top-node pointer, not the node, so a root that is replaced
// later is picked up at the next use. The interface and that pointer must outlive the port, which
// deletes neither.
CHostPort::CHostPort(CTSInterface* iface, CDeviceNode** topNode, std::uint8_t portNumber)
    : CPort(portNumber), m_pInterface(iface), m_ppTopNode(topNode)
{
}

RETURN_CODE CHostPort::ClearPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t)
{
    return m_pInterface->HcClearPortFeature(m_PortNumber, selector);
}

RETURN_CODE CHostPort::ClearPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR, std::uint16_t, void*) { return status::Failed; }
RETURN_CODE CHostPort::GetPortStatus(void*) { return status::Failed; }
RETURN_CODE CHostPort::GetPortStatus(std::uint8_t, std::uint16_t, void*) { return status::Failed; }
RETURN_CODE CHostPort::SetPortStatus(ZEL_FW_HOST_PORT_STATUS) { return status::Failed; }

RETURN_CODE CHostPort::SupportsL1C(bool& supported)
{
    // Set before the query, so a failed read still leaves a definite answer beside the error code.
    supported = false;
    std::uint16_t vendor = 0, device = 0, interfaceVersion = 0;
    std::uint8_t revision = 0;
    // The version decides whether the capability list has to be walked: 0x0100 is above 0xFF and
    // settles the answer at once, while 0x0096 goes on to the walk.
    RETURN_CODE result = m_pInterface->GetHostInfoExt(vendor, device, revision, interfaceVersion);
    if (status::Negative(result))
        return result;
    // Controllers of interface version 1.0 and later support L1 on every USB 2 port.
    if (interfaceVersion > 0xFF) {
        supported = true;
        return status::Success;
    }
    // Otherwise the USB 2 protocol capability says.
    return hostprobe::ForEachSupportedProtocol(*m_pInterface, [&supported](std::uint32_t header, std::uint32_t ports) {
        // The major revision is the top byte of the header, so the shift alone isolates it. The
        // callback answers true just for the USB 2 entry from which it took the L1 bit.
        if ((header >> xhci::SUPPORTED_PROTOCOL_MAJOR_SHIFT) != 2)
            return false;
        supported = (ports & xhci::SUPPORTED_PROTOCOL_USB2_L1C) != 0;
        return true;
    });
}

CXHCIHostPort::CXHCIHostPort(CTSInterface* iface, CDeviceNode** topNode, std::uint8_t portNumber)
    : CHostPort(iface, topNode, portNumber)
{
}

// Copies the raw PORTSC image, so the buffer behind the untyped pointer must hold at least four
// bytes. After a failed read the buffer is left as it was, which is why callers here start theirs
// at zero.
RETURN_CODE CXHCIHostPort::GetPortStatus(void* out)
{
    if (out == nullptr)
        return status::NullPointer;
    std::uint32_t value = 0;
    const RETURN_CODE result = m_pInterface->ReadRegister(port_register::Portsc(m_PortNumber), value);
    if (!status::Negative(result))
        std::memcpy(out, &value, sizeof(value));
    return result;
}

RETURN_CODE CXHCIHostPort::GetPortPMStatus(_PORTPMSCn* out)
{
    if (out == nullptr)
        return status::NullPointer;
    return m_pInterface->ReadRegister(port_register::Portpmsc(m_PortNumber), *out);
}

RETURN_CODE CXHCIHostPort::GetPortLI(_PORTLI* out)
{
    if (out == nullptr)
        return status::NullPointer;
    return m_pInterface->ReadRegister(port_register::Portli(m_PortNumber), *out);
}

// The value reaches PORTSC unmasked. Change bits are cleared by writing 1, and writing 1 to the
// enabled bit disables the port, so a caller that writes back a value it has read must mask those
// bits first.
RETURN_CODE CXHCIHostPort::SetPortStatus(ZEL_FW_HOST_PORT_STATUS value)
{
    return m_pInterface->WriteRegister(port_register::Portsc(m_PortNumber), value);
}

RETURN_CODE CXHCIHostPort::SetPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, TS_TEST_MODE_SELECTOR testMode,
                                          TS_PORT_INDICATOR_MODE indicator)
{
    return m_pInterface->HcSetPortFeature(m_PortNumber, selector, testMode, indicator);
}

RETURN_CODE CXHCIHostPort::SetPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t a, std::uint8_t b,
                                          std::uint8_t*)
{
    return m_pInterface->HcSetPortFeature(m_PortNumber, selector, a, b);
}

// PORTPMSC is written before the feature is set, because the controller uses the slot, BESL and
// remote-wake fields when the L1 request goes out. In the other order the request would run with
// the values of an earlier suspend.
RETURN_CODE CXHCIHostPort::SetPortPMFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, TS_TEST_MODE_SELECTOR testMode,
                                            TS_PORT_INDICATOR_MODE indicator, std::uint8_t deviceSlot,
                                            std::uint8_t besl, std::uint8_t remoteWake)
{
    std::uint32_t pmsc = 0;
    m_pInterface->ReadRegister(port_register::Portpmsc(m_PortNumber), pmsc);
    // Keeps the L1 status field and rebuilds the rest; fields not named here are written as zero.
    // In the xHCI layout, slot 3, BESL 4 and remote wake 1 give 0x300 + 0x40 + 0x8 = 0x348. Just
    // bit 0 of remoteWake counts, and the BESL mask keeps a large value out of the slot field.
    pmsc = (pmsc & xhci::PORTPMSC_L1S_MASK) | ((remoteWake & 1u) != 0 ? xhci::PORTPMSC_RWE : 0) |
           ((static_cast<std::uint32_t>(besl) << xhci::PORTPMSC_BESL_SHIFT) & xhci::PORTPMSC_BESL_MASK) |
           (static_cast<std::uint32_t>(deviceSlot) << xhci::PORTPMSC_L1_SLOT_SHIFT);
    m_pInterface->WriteRegister(port_register::Portpmsc(m_PortNumber), pmsc);
    return m_pInterface->HcSetPortFeature(m_PortNumber, selector, testMode, indicator);
}

// The return code tells whether the request was accepted, not whether the link reached L1. That
// outcome goes to statusOut, which may be null.
RETURN_CODE CXHCIHostPort::L1Suspend(std::uint8_t deviceSlot, std::uint8_t besl, std::uint8_t, std::uint8_t* statusOut,
                                     std::uint8_t remoteWake)
{
    const RETURN_CODE result = SetPortPMFeature(PORT_L1_SUSPEND, TS_TEST_MODE_NONE, TS_PORT_INDICATOR_AUTOMATIC,
                                                deviceSlot, besl, remoteWake);
    if (status::Negative(result))
        return result;
    auto readStatus = [&] {
        const RETURN_CODE l1 = GetPortStatusBitState(PORT_L1_STATUS);
        if (statusOut != nullptr)
            *statusOut = static_cast<std::uint8_t>(l1);
        return l1;
    };
    // The link partner may need a moment to answer, so a first read other than success is followed
    // by a 2 ms pause and a second read, which overwrites the status byte. A port that reports
    // success at once causes no wait; one that does not costs at most 4 ms.
    if (readStatus() != kL1Success) {
        hostprobe::WaitMs(kL1SettleMs);
        if (readStatus() != kL1Success)
            hostprobe::WaitMs(kL1SettleMs);
    }
    return result;
}

// Leaving L1 takes the same path as leaving suspend; the value passed in is unused.
RETURN_CODE CXHCIHostPort::L1Resume(std::uint8_t) { return Resume(); }

RETURN_CODE CXHCIHostPort::Reset(bool warm)
{
    // A warm reset exists just for SuperSpeed links, so on other ports the request falls back to
    // an ordinary reset.
    const ZELE_HUB_PORT_FEATURE_SELECTOR selector = IsSuperSpeed() && warm ? BH_PORT_RESET : PORT_RESET;
    const RETURN_CODE result = SetPortFeature(selector, TS_TEST_MODE_NONE, TS_PORT_INDICATOR_AUTOMATIC);
    // Of the negative codes, those with bit 0x40000000 set reach the caller unchanged; the others
    // are folded into Failed.
    if (!status::Negative(result) || (result & 0x40000000u) != 0)
        return result;
    return status::Failed;
}

// A SuperSpeed link is told to leave U3 and then polled. Any other port has its resume signalling
// started, held and ended by this code.
RETURN_CODE CXHCIHostPort::Resume()
{
    if (IsSuperSpeed()) {
        const RETURN_CODE cleared = ClearPortFeature(PORT_SUSPEND, std::uint8_t{0});
        if (status::Negative(cleared))
            return cleared;
        for (std::uint32_t round = 0; round < ResumeRounds(); ++round) {
            // BitClear means the link is in some state other than U3, not necessarily U0. A failed
            // read answers Unknown, which does not match, so polling goes on until the rounds run
            // out.
            if (GetPortStatusBitState(PORT_SUSPEND) == port_status::BitClear)
                return status::Success;
            hostprobe::WaitMs(kUsbPortResumeRoundMs);
        }
        return status::TransferTimeout;
    }
    const RETURN_CODE started = SetPortFeature(PORT_RESUME, TS_TEST_MODE_NONE, TS_PORT_INDICATOR_AUTOMATIC);
    if (status::Negative(started))
        return started;
    hostprobe::WaitMs(kResumeSignallingMs);
    // The signalling is ended even though nothing confirmed that the device saw it. The result of
    // this step is what the caller gets, whatever the status read below returns.
    const RETURN_CODE ended = ClearPortFeature(PORT_RESUME, std::uint8_t{0});
    std::uint32_t portsc = 0;
    GetPortStatus(&portsc);
    return ended;
}

RETURN_CODE CXHCIHostPort::GetPortStatusBitState(ZELE_HUB_PORT_FEATURE_SELECTOR selector)
{
    return GetPortStatusBitState(selector, nullptr);
}

// Answers BitSet, BitClear or Unknown, except for PORT_L1_STATUS and PORT_LINK_STATE_VALUE, which
// return the raw field. Those fields are a few bits wide and stay far below 0x2000, so they cannot
// be mistaken for the coded answers. If PORTSC cannot be read, rawStatus is not written.
RETURN_CODE CXHCIHostPort::GetPortStatusBitState(ZELE_HUB_PORT_FEATURE_SELECTOR selector, void* rawStatus)
{
    std::uint32_t portsc = 0;
    if (status::Negative(GetPortStatus(&portsc)))
        return port_status::Unknown;
    if (rawStatus != nullptr)
        std::memcpy(rawStatus, &portsc, sizeof(portsc));
    const std::uint32_t pls = Pls(portsc);
    // Kept as a lambda so that PORTPMSC is read just for the two L1 selectors; the other questions
    // cost a single register read.
    auto l1Status = [&]() -> std::uint32_t {
        std::uint32_t pmsc = 0;
        m_pInterface->ReadRegister(port_register::Portpmsc(m_PortNumber), pmsc);
        return pmsc & xhci::PORTPMSC_L1S_MASK;
    };
    // Asking about a change bit does not acknowledge it, so the same question gives the same
    // answer until something writes the bit back to PORTSC.
    switch (selector) {
    case PORT_CONNECTION: return port_status::FromBool((portsc & xhci::PORTSC_CCS) != 0);
    case PORT_ENABLE: return port_status::FromBool((portsc & xhci::PORTSC_PED) != 0);
    case PORT_SUSPEND: return port_status::FromBool(pls == xhci::PLS_U3);
    case PORT_OVER_CURRENT: return port_status::FromBool((portsc & xhci::PORTSC_OCA) != 0);
    case PORT_RESET: return port_status::FromBool((portsc & xhci::PORTSC_PR) != 0);
    case PORT_POWER: return port_status::FromBool((portsc & xhci::PORTSC_PP) != 0);
    case C_PORT_CONNECTION: return port_status::FromBool((portsc & xhci::PORTSC_CSC) != 0);
    case C_PORT_ENABLE: return port_status::FromBool((portsc & xhci::PORTSC_PEC) != 0);
    case C_PORT_SUSPEND: return port_status::FromBool((portsc & xhci::PORTSC_PLC) == 0);
    case C_PORT_OVER_CURRENT: return port_status::FromBool((portsc & xhci::PORTSC_OCC) != 0);
    // For the two timeout selectors the answer is whether the link is in U1 or U2 at this moment;
    // no timeout value is read.
    case PORT_U1_TIMEOUT: return port_status::FromBool(pls == xhci::PLS_U1);
    case PORT_U2_TIMEOUT: return port_status::FromBool(pls == xhci::PLS_U2);
    case C_PORT_LINK_STATE:
    case PORT_LINK_STATE_CHANGE: return port_status::FromBool((portsc & xhci::PORTSC_PLC) != 0);
    case PORT_RESUME: return port_status::FromBool(pls == xhci::PLS_RESUME);
    case PORT_L1_SUSPEND: return port_status::FromBool(l1Status() == xhci::L1S_SUCCESS);
    case PORT_L1_STATUS: return l1Status();
    case PORT_LINK_STATE_VALUE: return pls;
    case PORT_LINK_IN_U0: return port_status::FromBool(pls == xhci::PLS_U0);
    default: return port_status::Unknown;
    }
}

// PORTSC has its own speed numbering, in which 3 is high speed by default, so the field is
// translated first. A failed read and an unknown speed both come back as kSpeedUnreadable.
ZELE_USB_DEVICE_SPEED CXHCIHostPort::GetDeviceSpeed()
{
    std::uint32_t portsc = 0;
    if (status::Negative(GetPortStatus(&portsc)))
        return kSpeedUnreadable;
    const std::uint32_t speed =
        port_register::UsbSpeedOfPortSpeed((portsc & xhci::PORTSC_SPEED_MASK) >> xhci::PORTSC_SPEED_SHIFT);
    return speed == ZEL_USB_SPEED_UNKNOWN ? kSpeedUnreadable : speed;
}

// Replaces whatever was enumerated on this port. Pointers to the old node or its device must be
// dropped by the caller, even if the new enumeration fails.
CXhciDevice* CXHCIHostPort::ReEnumerate(EDeviceState state, RETURN_CODE* result, bool warmReset, bool noReset)
{
    CDeviceNode* top = *m_ppTopNode;
    if (top == nullptr || top->GetDeviceNodeList() == nullptr) {
        if (result != nullptr)
            *result = status::NullPointer;
        return nullptr;
    }
    CDeviceNodeList* list = top->GetDeviceNodeList();
    // The old node goes first, so the port does not end up with two entries in the list.
    if (CDeviceNode* old = list->Locate(m_PortNumber))
        list->Delete(old);
    CDeviceNode* node = nullptr;
    // The two flags are passed in the opposite order to this method's own parameters. Both are
    // bool, so the compiler would not notice a swap.
    const RETURN_CODE code = m_pInterface->ReEnumerateHostPort(top, m_PortNumber, state, &node, noReset, warmReset);
    if (result != nullptr)
        *result = code;
    // The code is stored before this test, so a null return may come with a code that is no
    // failure when no node was produced.
    if (status::Failure(code) || node == nullptr)
        return nullptr;
    return node->GetDevice();
}

RETURN_CODE CXHCIHostPort::GetLinkPartnerDescriptor()
{
    CDeviceNode* top = *m_ppTopNode;
    if (top == nullptr)
        return status::Failed;
    CDeviceNode* node = top->GetDeviceNodeList() != nullptr ? top->GetDeviceNodeList()->Locate(m_PortNumber) : nullptr;
    if (node != nullptr && node->GetDevice() != nullptr) {
        // The descriptor contents are thrown away; the caller learns just whether the device
        // answered.
        ZEL_USB_DEVICE_DESCRIPTOR scratch{};
        return CXhciDevice::GetDescriptor(node->GetDevice(), usb_desc_type::Device, 0, 0, &scratch, sizeof(scratch));
    }
    return m_pInterface->GetDescriptorOnlyOnHostPort(m_PortNumber, top);
}
