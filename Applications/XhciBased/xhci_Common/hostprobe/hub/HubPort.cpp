#include "hostprobe/hub/HubPort.h"

#include "hostprobe/hub/XhciHubDevice.h"
#include "internal/StatusCodes.h"
#include "internal/Waits.h"

#include <array>
#include <cstring>

namespace {

constexpr std::uint32_t kResumeRoundMs = 10;
constexpr std::uint32_t kUsb2ResumeRounds = 10;
constexpr std::uint8_t kSetAndTest = 0x0C;
constexpr std::uint8_t kRemoteWakeBit = 0x08;

// Link states of a USB 3 hub port.
constexpr std::uint8_t kLinkU0 = 0;
constexpr std::uint8_t kLinkU1 = 1;
constexpr std::uint8_t kLinkU2 = 2;
constexpr std::uint8_t kLinkU3 = 3;
constexpr std::uint8_t kLinkDisabled = 4;

// wPortStatus of a USB 3 hub port.
constexpr std::uint16_t kSsLinkStateMask = 0x01E0;
constexpr unsigned kSsLinkStateShift = 5;
// wPortChange of a USB 3 hub port: link state change.
constexpr std::uint16_t kSsLinkStateChange = 1u << 6;
// wPortStatus of a USB 2 hub port.
constexpr std::uint16_t kLowSpeed = 1u << 9;
constexpr std::uint16_t kHighSpeed = 1u << 10;

enum class Word : std::uint8_t { Status, Change };

struct StatusBit {
    ZELE_HUB_PORT_FEATURE_SELECTOR selector;
    Word word;
    std::uint8_t bit;
};

constexpr std::array<StatusBit, 15> kUsb2Bits = {{
    {PORT_CONNECTION, Word::Status, 0},   {PORT_ENABLE, Word::Status, 1},       {PORT_SUSPEND, Word::Status, 2},
    {PORT_OVER_CURRENT, Word::Status, 3}, {PORT_RESET, Word::Status, 4},        {PORT_POWER, Word::Status, 8},
    {PORT_LOW_SPEED, Word::Status, 9},    {PORT_TEST, Word::Status, 11},        {PORT_INDICATOR, Word::Status, 12},
    {PORT_L1_SUSPEND, Word::Status, 5},   {C_PORT_CONNECTION, Word::Change, 0}, {C_PORT_ENABLE, Word::Change, 1},
    {C_PORT_SUSPEND, Word::Change, 2},    {C_PORT_OVER_CURRENT, Word::Change, 3}, {C_PORT_RESET, Word::Change, 4},
}};

constexpr std::array<StatusBit, 10> kUsb3Bits = {{
    {PORT_CONNECTION, Word::Status, 0},
    {PORT_ENABLE, Word::Status, 1},
    {PORT_OVER_CURRENT, Word::Status, 3},
    {PORT_RESET, Word::Status, 4},
    {PORT_POWER, Word::Status, 9},
    {C_PORT_CONNECTION, Word::Change, 0},
    {C_PORT_OVER_CURRENT, Word::Change, 3},
    {C_PORT_RESET, Word::Change, 4},
    {C_PORT_LINK_STATE, Word::Change, 6},
    {PORT_LINK_STATE_CHANGE, Word::Change, 6},
}};

template <std::size_t N>
RETURN_CODE LookUp(const std::array<StatusBit, N>& table, const FW_USB_PORT_STATUS_AND_CHANGE& status,
                   ZELE_HUB_PORT_FEATURE_SELECTOR selector)
{
    for (const StatusBit& row : table) {
        if (row.selector != selector)
            continue;
        const std::uint16_t word = row.word == Word::Status ? status.wPortStatus : status.wPortChange;
        return port_status::FromBool((word >> row.bit) & 1u);
    }
    return port_status::Unknown;
}

std::uint8_t LinkState(const FW_USB_PORT_STATUS_AND_CHANGE& status)
{
    return static_cast<std::uint8_t>((status.wPortStatus & kSsLinkStateMask) >> kSsLinkStateShift);
}

// The answers of a set-and-test request, mapped to the L1 status values.
std::uint8_t MapSetAndTest(std::uint8_t answer)
{
    switch (answer) {
    case 0x00: return 1;
    case 0x10: return 2;
    case 0x30: return 3;
    case 0x11: return 4;
    default: return answer;
    }
}

} // namespace

CHubPort::CHubPort(CXhciHubDevice* hub, std::uint8_t portNumber) : CPort(portNumber), m_pHub(hub) {}

RETURN_CODE CHubPort::PortRequest(std::uint8_t bRequest, std::uint16_t wValue, std::uint8_t indexHigh)
{
    if (m_pHub == nullptr)
        return status::Failed;
    return m_pHub->HubRequest(TS_RECIPIENT_OTHER, UsbDirectionOut, bRequest, wValue,
                              static_cast<std::uint16_t>(indexHigh << 8 | m_PortNumber), nullptr, 0);
}

RETURN_CODE CHubPort::GetPortStatus(std::uint8_t type, std::uint16_t length, void* out)
{
    if (m_pHub == nullptr)
        return status::Failed;
    return m_pHub->HubRequest(TS_RECIPIENT_OTHER, UsbDirectionIn, usb_request::GetStatus, type, m_PortNumber, out,
                              length);
}

RETURN_CODE CHubPort::GetPortStatus(void* out) { return GetPortStatus(0, sizeof(FW_USB_PORT_STATUS_AND_CHANGE), out); }

RETURN_CODE CHubPort::SetPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t b, std::uint8_t c,
                                     std::uint8_t* setAndTestStatus)
{
    if (IsSuperSpeed()) {
        if (selector == PORT_SUSPEND)
            return PortRequest(usb_request::SetFeature, PORT_LINK_STATE, kLinkU3);
        return PortRequest(usb_request::SetFeature, selector, b);
    }
    switch (selector) {
    case PORT_TEST: return PortRequest(usb_request::SetFeature, selector, b);
    case PORT_INDICATOR: return PortRequest(usb_request::SetFeature, selector, c);
    case PORT_L1_SUSPEND: return SetAndTestPortFeature(setAndTestStatus, b, b, 0);
    default: return PortRequest(usb_request::SetFeature, selector, 0);
    }
}

// A warm reset of a SuperSpeed hub port is the hub class's BH_PORT_RESET (a PORT_RESET is a hot
// reset there); a USB 2 hub port knows only PORT_RESET.
RETURN_CODE CHubPort::Reset(bool warm)
{
    return SetPortFeature(IsSuperSpeed() && warm ? BH_PORT_RESET : PORT_RESET, TS_TEST_MODE_NONE,
                          TS_PORT_INDICATOR_AUTOMATIC);
}

RETURN_CODE CHubPort::SetPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, TS_TEST_MODE_SELECTOR testMode,
                                     TS_PORT_INDICATOR_MODE indicator)
{
    return SetPortFeature(selector, static_cast<std::uint8_t>(testMode), static_cast<std::uint8_t>(indicator),
                          nullptr);
}

RETURN_CODE CHubPort::ClearOrLinkState(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t lowBits)
{
    if (IsSuperSpeed() && selector == PORT_ENABLE)
        return PortRequest(usb_request::SetFeature, PORT_LINK_STATE, kLinkDisabled);
    if (IsSuperSpeed() && selector == PORT_SUSPEND)
        return PortRequest(usb_request::SetFeature, PORT_LINK_STATE, kLinkU0);
    const std::uint16_t wValue = selector == PORT_L1_SUSPEND ? PORT_L1 : selector;
    if (m_pHub == nullptr)
        return status::Failed;
    return m_pHub->HubRequest(TS_RECIPIENT_OTHER, UsbDirectionOut, usb_request::ClearFeature, wValue,
                              static_cast<std::uint8_t>(m_PortNumber + lowBits), nullptr, 0);
}

RETURN_CODE CHubPort::ClearPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t a)
{
    return ClearOrLinkState(selector, a != 0 ? static_cast<std::uint8_t>(a << 4) : 0);
}

RETURN_CODE CHubPort::ClearPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint16_t, void*)
{
    return ClearOrLinkState(selector, 0);
}

RETURN_CODE CHubPort::SetAndTestPortFeature(std::uint8_t* setAndTestStatus, std::uint16_t hird,
                                            std::uint8_t deviceByte, std::uint8_t remoteWake)
{
    if (m_pHub == nullptr)
        return status::Failed;
    std::uint8_t answer = 0;
    const auto high = static_cast<std::uint8_t>(deviceByte | (remoteWake != 0 ? kRemoteWakeBit : 0));
    const auto low = static_cast<std::uint8_t>((hird << 4) | m_PortNumber);
    const RETURN_CODE result = m_pHub->HubRequest(TS_RECIPIENT_OTHER, UsbDirectionIn, kSetAndTest, PORT_L1,
                                                  static_cast<std::uint16_t>(high << 8 | low), &answer, 1);
    if (!status::Failure(result) && setAndTestStatus != nullptr)
        *setAndTestStatus = MapSetAndTest(answer);
    return result;
}

RETURN_CODE CHubPort::L1Suspend(std::uint8_t, std::uint8_t hird, std::uint8_t deviceByte, std::uint8_t* l1Status,
                                std::uint8_t remoteWake)
{
    return SetAndTestPortFeature(l1Status, hird, deviceByte, remoteWake);
}

RETURN_CODE CHubPort::L1Resume(std::uint8_t value) { return ClearPortFeature(PORT_L1_SUSPEND, value); }

RETURN_CODE CHubPort::Resume()
{
    const RETURN_CODE started = IsSuperSpeed() ? PortRequest(usb_request::SetFeature, PORT_LINK_STATE, kLinkU0)
                                               : ClearPortFeature(PORT_SUSPEND, std::uint8_t{0});
    if (status::Failure(started))
        return started;
    const std::uint32_t rounds = IsSuperSpeed() ? ResumeRounds() : kUsb2ResumeRounds;
    for (std::uint32_t round = 0; round < rounds; ++round) {
        if (GetPortStatusBitState(PORT_SUSPEND) == port_status::BitClear)
            return status::Success;
        hostprobe::WaitMs(kResumeRoundMs);
    }
    return status::TransferTimeout;
}

ZELE_USB_DEVICE_SPEED CHubPort::GetDeviceSpeed()
{
    if (IsSuperSpeed())
        return usb_speed::Gen1x1;
    FW_USB_PORT_STATUS_AND_CHANGE portStatus{};
    GetPortStatus(&portStatus);
    if ((portStatus.wPortStatus & kLowSpeed) != 0)
        return usb_speed::Low;
    if ((portStatus.wPortStatus & kHighSpeed) != 0)
        return usb_speed::High;
    return usb_speed::Full;
}

RETURN_CODE CHubPort::GetPortNonSSStatusBitState(FW_USB_PORT_STATUS_AND_CHANGE& portStatus,
                                                 ZELE_HUB_PORT_FEATURE_SELECTOR selector)
{
    return LookUp(kUsb2Bits, portStatus, selector);
}

RETURN_CODE CHubPort::GetPortSSStatusBitState(FW_USB_PORT_STATUS_AND_CHANGE& portStatus,
                                              ZELE_HUB_PORT_FEATURE_SELECTOR selector)
{
    if (selector == PORT_LINK_STATE) {
        const std::uint8_t link = LinkState(portStatus);
        return link <= kLinkU3 ? port_status::LinkU0 + link : port_status::Unknown;
    }
    if (selector == PORT_LINK_STATE_VALUE)
        return LinkState(portStatus);
    return LookUp(kUsb3Bits, portStatus, selector);
}

RETURN_CODE CHubPort::GetPortStatusBitState(ZELE_HUB_PORT_FEATURE_SELECTOR selector)
{
    return GetPortStatusBitState(selector, nullptr);
}

RETURN_CODE CHubPort::GetPortStatusBitState(ZELE_HUB_PORT_FEATURE_SELECTOR selector, void* rawStatus)
{
    FW_USB_PORT_STATUS_AND_CHANGE portStatus{};
    if (status::Failure(GetPortStatus(&portStatus)))
        return port_status::Unknown;
    auto raw = [&] {
        if (rawStatus != nullptr)
            std::memcpy(rawStatus, &portStatus, sizeof(portStatus));
    };
    if (!IsSuperSpeed()) {
        raw();
        return GetPortNonSSStatusBitState(portStatus, selector);
    }
    const std::uint8_t link = LinkState(portStatus);
    switch (selector) {
    case PORT_SUSPEND:
        if (link == kLinkU3 || link == kLinkU0)
            return port_status::FromBool(link == kLinkU3);
        raw();
        return link == kLinkU1 ? port_status::LinkU1 : link == kLinkU2 ? port_status::LinkU2 : port_status::Unknown;
    case PORT_U1_TIMEOUT: raw(); return port_status::FromBool(link == kLinkU1);
    case PORT_U2_TIMEOUT: raw(); return port_status::FromBool(link == kLinkU2);
    case PORT_LINK_IN_U0: raw(); return port_status::FromBool(link == kLinkU0);
    case C_PORT_LINK_STATE:
    case PORT_LINK_STATE_CHANGE: raw(); return port_status::FromBool((portStatus.wPortChange & kSsLinkStateChange) != 0);
    case PORT_LINK_STATE_VALUE: raw(); return link;
    default: raw(); return GetPortSSStatusBitState(portStatus, selector);
    }
}

RETURN_CODE CHubPort::SupportsL1C(bool& supported)
{
    supported = m_L1Capable;
    return status::Success;
}

CXhciDevice* CHubPort::ReEnumerate(EDeviceState state, RETURN_CODE* result, bool warmReset, bool noReset)
{
    if (m_pHub == nullptr)
        return nullptr;
    return m_pHub->ReEnumeratePort(m_PortNumber, state, result, warmReset, noReset);
}

RETURN_CODE CHubPort::GetLinkPartnerDescriptor()
{
    if (m_pHub == nullptr)
        return status::Failed;
    return m_pHub->GetPortLinkPartnerDescriptor(m_PortNumber);
}
