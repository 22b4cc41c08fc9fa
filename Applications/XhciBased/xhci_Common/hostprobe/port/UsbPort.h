/*
 * Declares a three-level port hierarchy through which tests act on a port without knowing its
 * kind. CPort offers the operations and builds the simple ones on virtual feature calls; CHostPort
 * adds the controller interface and the top of the device tree; CXHCIHostPort completes the set
 * with register access. Status-bit queries answer with the codes in port_status rather than with a
 * bool. A port's SuperSpeed flag has to be set before it is reset or resumed, since it selects the
 * procedure.
 */
#pragma once
// Downstream ports a test can act on: the root ports of an xHCI controller
// here, the ports of hubs in hub/HubPort.h.
#include "buskit/ReturnCode.h"
#include "hostprobe/device/UsbDeviceTypes.h"
#include "hostprobe/device/UsbRequests.h"
#include "hostprobe/engine/EnumerationTypes.h"

#include <cstdint>

class CDeviceNode;
class CTSInterface;
class CXhciDevice;

// Answers of the status-bit queries.
namespace port_status {
// Both answers are nonzero, so compare with BitSet or BitClear by name; using the result as a
// truth value would read a clear bit as set.
inline constexpr RETURN_CODE BitSet = 0x2000;
inline constexpr RETURN_CODE BitClear = 0x2001;
// The question could not be answered: the read failed or the selector is not one the port decodes.
// Code that waits for BitClear must not take this for it.
inline constexpr RETURN_CODE Unknown = 0x2002;
// A USB 3 hub port's link state U0 to U3.
inline constexpr RETURN_CODE LinkU0 = 0x2003;
inline constexpr RETURN_CODE LinkU1 = 0x2004;
inline constexpr RETURN_CODE LinkU2 = 0x2005;
inline constexpr RETURN_CODE LinkU3 = 0x2006;
constexpr RETURN_CODE FromBool(bool set) { return set ? BitSet : BitClear; }
} // namespace port_status

// Register images of a root port.
using ZEL_FW_HOST_PORT_STATUS = std::uint32_t;
using _PORTPMSCn = std::uint32_t;
using _PORTLI = std::uint32_t;

// Common face of root and hub ports. Operations that are one feature call are implemented here,
// optional ones fail by default, and the pure virtual ones are those for which no shared behaviour
// exists. Objects are used through base pointers, hence the virtual destructor, and copying is
// disabled.
class CPort {
public:
    explicit CPort(std::uint8_t portNumber);
    virtual ~CPort();
    CPort(const CPort&) = delete;
    CPort& operator=(const CPort&) = delete;

    virtual RETURN_CODE Disable();
    virtual RETURN_CODE Enable();
    virtual RETURN_CODE Suspend();
    virtual RETURN_CODE Resume() = 0;
    virtual RETURN_CODE Reset(bool warm);
    virtual RETURN_CODE PowerON();
    virtual RETURN_CODE PowerOFF();
    virtual RETURN_CODE SetTestMode(TS_TEST_MODE_SELECTOR mode);
    virtual RETURN_CODE SetIndicatorMode(TS_PORT_INDICATOR_MODE mode);
    virtual RETURN_CODE GetPortStatusBitState(ZELE_HUB_PORT_FEATURE_SELECTOR selector) = 0;
    virtual RETURN_CODE GetPortStatusBitState(ZELE_HUB_PORT_FEATURE_SELECTOR selector, void* rawStatus) = 0;
    virtual RETURN_CODE SetPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, TS_TEST_MODE_SELECTOR testMode,
                                       TS_PORT_INDICATOR_MODE indicator) = 0;
    virtual RETURN_CODE SetPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t a, std::uint8_t b,
                                       std::uint8_t* status) = 0;
    virtual RETURN_CODE ClearPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t a) = 0;
    virtual RETURN_CODE ClearPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint16_t a, void* data) = 0;
    // Enumerates what hangs on the port again; the new device, or null.
    virtual CXhciDevice* ReEnumerate(EDeviceState state, RETURN_CODE* result, bool warmReset, bool noReset) = 0;
    // In the root-port version a null status is allowed and deviceByte is ignored. The status
    // byte, not the return code, tells whether L1 was entered.
    virtual RETURN_CODE L1Suspend(std::uint8_t deviceSlot, std::uint8_t besl, std::uint8_t deviceByte,
                                  std::uint8_t* status, std::uint8_t remoteWake);
    virtual RETURN_CODE L1Resume(std::uint8_t value);
    virtual std::uint8_t GetPortNumber() const;
    virtual bool IsSuperSpeed() const;
    virtual void SetSuperSpeed(bool superSpeed);
    virtual RETURN_CODE GetPortStatus(void* status);
    virtual RETURN_CODE GetPortStatus(std::uint8_t type, std::uint16_t length, void* status);
    virtual ZELE_USB_DEVICE_SPEED GetDeviceSpeed() = 0;
    virtual RETURN_CODE GetLinkPartnerDescriptor();
    virtual RETURN_CODE SupportsL1C(bool& supported);
    virtual RETURN_CODE SetAndTestPortFeature(std::uint8_t* status, std::uint16_t hird, std::uint8_t deviceByte,
                                              std::uint8_t remoteWake);

    // Resume-latency counts; each adds ten rounds of 10 ms to a resume's wait.
    std::uint8_t m_ResumeLatency[3] = {0, 0, 0};

protected:
    // Rounds of 10 ms a resume waits for the link to leave U3.
    std::uint32_t ResumeRounds() const;

    std::uint8_t m_PortNumber;
    // Selects the warm reset and the polled resume in CXHCIHostPort. It stays false until
    // SetSuperSpeed is called, so a USB 3 port that was not marked is treated like a USB 2 port.
    bool m_SuperSpeed = false;
};

// Still abstract: it clears features and checks for L1 support through the interface, while its
// status methods fail until a derived class reads real registers.
class CHostPort : public CPort {
public:
    CHostPort(CTSInterface* iface, CDeviceNode** topNode, std::uint8_t portNumber);

    RETURN_CODE ClearPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t a) override;
    RETURN_CODE ClearPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint16_t a, void* data) override;
    RETURN_CODE GetPortStatus(void* status) override;
    RETURN_CODE GetPortStatus(std::uint8_t type, std::uint16_t length, void* status) override;
    RETURN_CODE SupportsL1C(bool& supported) override;
    virtual RETURN_CODE SetPortStatus(ZEL_FW_HOST_PORT_STATUS value);

protected:
    // Borrowed, and used without a null check, so it must be valid for the life of the port.
    CTSInterface* m_pInterface;
    // Points at the owner's pointer to the top node. The inner pointer may be null and is checked
    // where it is used; the outer one is not checked.
    CDeviceNode** m_ppTopNode;
};

// A root port backed by the PORTSC, PORTPMSC and PORTLI registers that belong to its port number.
// The protocol revision and the SuperSpeed flag are stored separately, and setting one does not
// update the other.
class CXHCIHostPort : public CHostPort {
public:
    CXHCIHostPort(CTSInterface* iface, CDeviceNode** topNode, std::uint8_t portNumber);

    RETURN_CODE GetPortStatus(void* status) override;
    RETURN_CODE SetPortStatus(ZEL_FW_HOST_PORT_STATUS value) override;
    virtual RETURN_CODE GetPortPMStatus(_PORTPMSCn* status);
    virtual RETURN_CODE GetPortLI(_PORTLI* status);
    RETURN_CODE SetPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, TS_TEST_MODE_SELECTOR testMode,
                               TS_PORT_INDICATOR_MODE indicator) override;
    RETURN_CODE SetPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t a, std::uint8_t b,
                               std::uint8_t* status) override;
    virtual RETURN_CODE SetPortPMFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, TS_TEST_MODE_SELECTOR testMode,
                                         TS_PORT_INDICATOR_MODE indicator, std::uint8_t deviceSlot, std::uint8_t besl,
                                         std::uint8_t remoteWake);
    RETURN_CODE L1Suspend(std::uint8_t deviceSlot, std::uint8_t besl, std::uint8_t deviceByte, std::uint8_t* status,
                          std::uint8_t remoteWake) override;
    RETURN_CODE L1Resume(std::uint8_t value) override;
    RETURN_CODE Reset(bool warm) override;
    RETURN_CODE Resume() override;
    RETURN_CODE GetPortStatusBitState(ZELE_HUB_PORT_FEATURE_SELECTOR selector) override;
    RETURN_CODE GetPortStatusBitState(ZELE_HUB_PORT_FEATURE_SELECTOR selector, void* rawStatus) override;
    ZELE_USB_DEVICE_SPEED GetDeviceSpeed() override;
    CXhciDevice* ReEnumerate(EDeviceState state, RETURN_CODE* result, bool warmReset, bool noReset) override;
    RETURN_CODE GetLinkPartnerDescriptor() override;

    // Protocol revision: major in the low byte, minor in the high byte.
    std::uint16_t GetProtocolRevision() const { return m_ProtocolRevision; }
    void SetProtocolRevision(std::uint8_t major, std::uint8_t minor)
    {
        // Major 3 with minor 0x10 is stored as 0x1003, the reverse of the usual 0x0310 form, so do
        // not compare the value with a BCD version or order revisions by it.
        m_ProtocolRevision = static_cast<std::uint16_t>(major | (minor << 8));
    }

    // What GetDeviceSpeed answers when the port speed cannot be told.
    static constexpr ZELE_USB_DEVICE_SPEED kSpeedUnreadable = 0xFFFFFFCC;

private:
    // Zero means that no revision has been recorded yet.
    std::uint16_t m_ProtocolRevision = 0;
};
