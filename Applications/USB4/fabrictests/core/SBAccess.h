#pragma once
// Sideband register access through the mailbox of a USB4 port's port
// capability: the mailbox dword (register, length, target, re-timer index,
// direction, Pending) and the data dwords that follow it. An access that is
// allowed to fail and does not complete gives the marker 0xDEADBEEF.
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/packets/RouteString.h"
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/SafeString.h"
#include "groundwork/TestStatus.h"

#include <cstdint>

// Direction of a sideband access: 0 read, any other value write (only bit 0
// reaches the mailbox).
enum WnR : std::uint8_t
{
    SB_READ = 0,
    SB_WRITE = 1,
};

// The value an allowed access gives back when Pending did not clear.
inline constexpr std::uint32_t SB_ACCESS_FAILED = 0xDEADBEEF;

// Any sideband accessor, as a test holds it.
class ISBAccess
{
public:
    virtual ~ISBAccess() = default;
    virtual std::uint32_t read(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                               bool verbose) = 0;
};

class SBAccess : public ISBAccess
{
public:
    // Throws "Error: USB4 capability not found" when the adapter has no USB4 port capability.
    SBAccess(const RouteString& route, std::uint8_t adapter);
    ~SBAccess() override;

    // Strict: a time-out or a bad response throws. The "Initiating" line only when verbose.
    std::uint32_t read(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                       bool verbose) override;
    // Re-timer index 0; EAllowFail 0 strict, other values give the marker on a time-out.
    std::uint32_t read(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                       EAllowFail allowFail);
    std::uint32_t read(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                       std::uint8_t retimerIndex, EAllowFail allowFail);
    // Copies ceil(length/4) data dwords into data (the marker into data[0] on an allowed time-out).
    void read(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
              std::uint32_t* data, std::uint8_t retimerIndex, EAllowFail allowFail);
    // Fills the No Response and Result Code bits; no response check. With both
    // pointers null a time-out throws, otherwise it logs requirement 8.2.2.4.11
    // and gives the marker.
    std::uint32_t read(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                       std::uint8_t* noResponse, std::uint8_t* resultCode, std::uint8_t retimerIndex);

    void writeToMailbox(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                        std::uint8_t retimerIndex);
    // True when Pending is still set after 500 ms; the time-out line carries status.
    bool pollPendingBit(TEST_STATUS status);
    // True when the access succeeded with the expected length; failures are logged with status.
    bool checkMessageResponse(std::uint8_t expectedLength, TEST_STATUS status);
    std::uint8_t getResultCode();
    std::uint8_t getNoResponse();
    std::uint8_t getLength();
    // Data dword 0.
    std::uint32_t getReadResponse();
    // ceil(length/4) data dwords, dword 0 first.
    void getReadResponse(std::uint32_t* out, std::uint8_t length);
    void setWriteData(std::uint32_t value, std::uint32_t mask, std::uint8_t index);
    // The dword at m_capPtr + offset of the adapter's space (1 the mailbox, 2 data dword 0).
    std::uint32_t readSBConfigSpace(std::uint16_t offset);
    const RouteString& getTopologyId() const;

    // Throws for 3, 4, 5 and values above 7.
    static CSafeString getTargetString(USB4_PORT_CAP_TARGET target);
    static CSafeString getSBRegisterString(std::uint8_t reg);

    std::uint8_t m_port;
    // Dword offset of the USB4 port capability; never 0 in a constructed object.
    std::uint16_t m_capPtr;
    RouteString m_topologyId;
    // The last completion wait (version 2 routers) got "Port Operation Completed" for m_port.
    bool m_completionNotified;

private:
    // The router's USB4 version, asked once: asking while a transaction runs
    // would let its completion notification pass unseen.
    std::uint32_t usb4Version();
    std::uint32_t m_usb4Version = 0;

    // One transaction of the EAllowFail overloads: false when Pending stayed
    // set and the failure is allowed (markerOut then holds the marker).
    bool transact(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                  std::uint32_t* markerOut, std::uint8_t retimerIndex, EAllowFail allowFail, bool withIndex);
    void logInitiating(std::uint8_t reg, std::uint8_t length, USB4_PORT_CAP_TARGET target, WnR direction,
                       std::uint8_t retimerIndex, bool withIndex);
};
