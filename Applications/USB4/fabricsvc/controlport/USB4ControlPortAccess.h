#pragma once
// USB4ControlPortAccess: the one way the system talks to the routers of a USB4
// domain. It sends control packets on transmit ring 0 and takes responses,
// notifications and hot plug events from receive ring 0; it reads and writes
// any router's configuration space, acknowledges what routers send unasked,
// keeps the record of plugged router adapters, and gives the HAL every other
// ring (settings, descriptors, received traffic, tunnelled data). It owns no
// ring: the HAL logic manager hands it copies of the ring tables.
//
// One mutex guards the rings. A configuration-space transaction holds it
// twice, once to send the request and once to wait for the answer.

#include "fabricsvc/packets/DataPacket.h"
#include "fabricsvc/packets/PacketTypes.h"
#include "fabricsvc/packets/RouteString.h"
#include "fabricsvc/rings/RingManager.h"
#include "fabricsvc/traffic/TrafficPair.h"
#include "groundwork/CustomUniquePtr.h"
#include "groundwork/SafeString.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class HostInterfaceAccess;
class IUSB4Packet;
class KestrelMng;
class RXRingManager;
class TXRingManager;
class TransmitDescriptorParameters;
class ControlPacketParameters;
class ControlPacketReadWriteParameters;

using ReceivedTraffic = custom_unique_ptr<std::vector<ITrafficPair const*>>;

// What a received notification or hot plug event is met with.
enum EAcknowledgeEventPacket : std::uint8_t
{
    ACKNOWLEDGE_EVENT_CLASSIFY = 0, // classified only
    ACKNOWLEDGE_EVENT_PROCESS = 1,  // acknowledged and recorded as its kind requires
};

// A hot plug event: adapter 0 means none.
struct PlugEventInfo
{
    std::uint8_t adapterNumber = 0;
    RouteString routeString;
    bool unplug = false;
};

// Deletes the pairs of a received-traffic vector when the scope ends (or on
// DoFree); the vector itself stays with its pointer.
class ReceivedTrafficVectorCleaner
{
public:
    explicit ReceivedTrafficVectorCleaner(ReceivedTraffic& traffic) : m_traffic(traffic) {}
    ~ReceivedTrafficVectorCleaner() { DoFree(); }
    ReceivedTrafficVectorCleaner(ReceivedTrafficVectorCleaner const&) = delete;
    ReceivedTrafficVectorCleaner& operator=(ReceivedTrafficVectorCleaner const&) = delete;
    void DoFree() noexcept;

private:
    ReceivedTraffic& m_traffic;
};

class USB4ControlPortAccess
{
public:
    // Which request a response must answer: a response of the expected kind
    // that names another sequence number, route or address is a late answer
    // to an earlier request and is dropped.
    struct RequestIdentity
    {
        RouteString route;
        unsigned short address = 0;
        unsigned char sequenceNumber = 0;
    };

    // What the response wait expects and where it puts what it finds.
    struct ResponsePacketInfo
    {
        unsigned char expectedSize = 0; // dwords
        unsigned int* data = nullptr;
        unsigned char adapterNumber = 0; // the response's Adapter Num
        // Receives the classification of every other packet the wait meets.
        EUSB4EventCode* eventCodeOut = nullptr;
        // Receives the Read or Write Size of the response and relaxes the size check.
        unsigned char* sizeOut = nullptr;
        // None: a response is recognised by its kind and size alone.
        std::optional<RequestIdentity> request;
    };

    // Sequence numbers of configuration requests run 0 to 3.
    static constexpr unsigned char SEQUENCE_NUMBER_COUNT = 4;

    USB4ControlPortAccess(HostInterfaceAccess& access, KestrelMng& manager);
    ~USB4ControlPortAccess();
    USB4ControlPortAccess(USB4ControlPortAccess const&) = delete;
    USB4ControlPortAccess& operator=(USB4ControlPortAccess const&) = delete;

    void SetControlPortAccessRings(std::vector<TXRingManager*> txRings, std::vector<RXRingManager*> rxRings);
    void UnsetControlPortAccessRings();
    bool IsInitialized() const noexcept { return m_portAccessInitialized; }

    // Ring settings.
    void SetRingTimeout(unsigned long milliseconds);
    void SetRingDefaultTimeout();
    void SetTXRingControl(unsigned short ring, bool rawMode, bool e2eFlowControl, bool interruptEnable);
    void SetRXRingControl(unsigned short ring, bool rawMode, bool e2eFlowControl, unsigned short txE2EHopID,
                          bool interruptEnable, EUSB4ControlProtocol eofPdf, EUSB4ControlProtocol sofPdf);
    void EnableTxRing(unsigned short ring);
    void EnableRxRing(unsigned short ring);
    void DisableTxRing(unsigned short ring);
    void DisableRxRing(unsigned short ring);
    void SetTXDescriptors(unsigned short ring, bool interruptEnable, bool requestStatus, EUSB4ControlProtocol eofPdf,
                          EUSB4ControlProtocol sofPdf);
    void SetRXDescriptors(unsigned short ring, bool interruptEnable, bool requestStatus, EUSB4ControlProtocol eofPdf,
                          EUSB4ControlProtocol sofPdf);
    std::uint32_t PendingReceiveDescriptors(unsigned short ring);
    // Counts what the port holds back from ring 0 besides the ring itself.
    bool CheckRing0ReceiveRingEmpty();

    // Registers; these work before the rings are set.
    std::uint32_t ReadHostInterfaceISR();
    std::uint32_t GetHostInterfaceCapabilities();
    std::uint32_t GetHostRouterReset();
    void ResetHostInterface();
    void ResetHostRouter();

    // Descriptor copies: 16 raw bytes each, into caller-owned buffers.
    void ReadRing0LatestUsedReceiveDescriptor(void* destination);
    void ReadRingNonZeroLatestUsedReceiveDescriptor(void* destination, unsigned short ring);
    void ReadRingLatestUsedTransmitDescriptors(std::vector<void*>* destinations, unsigned short ring,
                                               unsigned short count);
    void ReadRingNonZeroLatestUsedReceiveDescriptors(std::vector<void*>* destinations, unsigned short ring,
                                                     unsigned short count);
    void ReadRingNextTransmitDescriptors(std::vector<void*>* destinations, unsigned short ring, unsigned short count);
    void ReadRingNextReceiveDescriptors(std::vector<void*>* destinations, unsigned short ring, unsigned short count);

    // Sending. ControlPortTransmit and HostInterfaceTransmit expect the lock held.
    void ControlPortTransmit(ITrafficPair* pair);
    void TransmitControlPacket(TransmitDescriptorParameters const& descriptor, ControlPacketParameters const& packet);
    EUSB4EventCode HostInterfaceTransmit(unsigned short ring, ReceivedTraffic& pieces);

    // Receiving.
    void ReadRXRing(unsigned short ring, ReceivedTraffic& output, bool wait);
    bool IsPacketReceived(unsigned short ring, bool flag);
    bool IsSinglePacketReceived(unsigned short ring);
    void ClearReceivedPackets(unsigned short ring);
    // Waits, within one ring time-out, for the response to the request just sent; 255 when it came.
    EUSB4EventCode ReceiveRouterResponse(EUSB4TrafficObjectType expected, ResponsePacketInfo& info, bool classifyOnly);
    // Classifies without side effects.
    EUSB4EventCode GetControlPortReceivedPacketError(ITrafficPair const* pair);

    // Configuration-space transactions: 255 for success, else the event code of
    // the error notification that answered, or 133 for an allowed time-out.
    EUSB4EventCode ReadDwordFromUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                EUSB4ConfigurationSpace space, unsigned short offset,
                                                unsigned int& value, EUSB4EventCode* eventCodeOut, bool classifyOnly);
    EUSB4EventCode ReadQwordFromUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                EUSB4ConfigurationSpace space, unsigned short offset,
                                                unsigned long& value);
    EUSB4EventCode ReadRegistersFromUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                    EUSB4ConfigurationSpace space, unsigned short offset,
                                                    unsigned char count, void* buffer, unsigned char bufferSize,
                                                    bool classifyOnly);
    EUSB4EventCode ReadRegistersFromUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                    EUSB4ConfigurationSpace space, unsigned short offset,
                                                    unsigned char count, void* buffer, unsigned char bufferSize,
                                                    unsigned char* sizeOut, bool classifyOnly);
    EUSB4EventCode WriteDwordToUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                               EUSB4ConfigurationSpace space, unsigned short offset,
                                               unsigned int value, bool classifyOnly);
    EUSB4EventCode WriteQwordToUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                               EUSB4ConfigurationSpace space, unsigned short offset,
                                               unsigned long value);
    EUSB4EventCode WriteRegistersToUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                   EUSB4ConfigurationSpace space, unsigned short offset,
                                                   unsigned char count, void const* data, unsigned char dataSize,
                                                   bool classifyOnly);
    EUSB4EventCode WriteDwordWithMaskToUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                       EUSB4ConfigurationSpace space, unsigned short offset,
                                                       unsigned int value, unsigned int mask);
    EUSB4EventCode WriteQwordWithMaskToUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                       EUSB4ConfigurationSpace space, unsigned short offset,
                                                       unsigned long value, unsigned long mask);
    // The Adapter Num of the answer to a read of the router's space: the
    // adapter the request arrived on. adapter is 255 unless the answer came.
    EUSB4EventCode GetAdapterNumberFromUSB4ConfigSpaceReadRequest(RouteString const& route, unsigned char& adapter,
                                                                  bool classifyOnly);

    // Single packets, sent without waiting; their sequence number is 0.
    void SendUSB4ControlPacketReadRequest(RouteString const& route, unsigned char adapter,
                                          EUSB4ConfigurationSpace space, unsigned short offset,
                                          TransmitDescriptorParameters const& descriptor);
    void SendWriteRequestPacket(RouteString const& route, unsigned char adapter, EUSB4ConfigurationSpace space,
                                unsigned short offset, unsigned int value, bool interruptEnable,
                                EUSB4ControlProtocol sofPdf);
    void SendUSB4ControlPacketNotification(RouteString const& route, EUSB4EventCode code, unsigned char eventInfo,
                                           unsigned char plug, unsigned char sequence,
                                           TransmitDescriptorParameters const& descriptor);
    void SendUSB4ControlPacketNotificationAck(RouteString const& route, TransmitDescriptorParameters const& descriptor);
    void SendUSB4ControlPacketEnhancedNotificationAckPacket(RouteString const& route, unsigned char sequence,
                                                            TransmitDescriptorParameters* descriptor);

    // Received packets, acknowledgements and hot plug.
    EUSB4EventCode ControlPortReceivedPacketProcess(ITrafficPair const* pair, EAcknowledgeEventPacket acknowledge);
    void ControlPortNotificationPacketProcess(IUSB4Packet* packet);
    void ControlPortPlugPacketProcess(PlugEventInfo event);
    void ProcessPlugPacket();
    void ProcessLastUsedPlugPacket();
    std::map<CSafeString, bool>& GetRoutersPlugged() { return m_routersPlugged; }
    void ClearAndAckReceivedPackets();
    EUSB4EventCode GetNotificationPacket(EUSB4EventCode code, unsigned long timeoutMs, unsigned int* countOut,
                                         unsigned long* intervalOut, unsigned char* adapterOut,
                                         CSafeString* routeTextOut, unsigned char* sqOut,
                                         EAcknowledgeEventPacket acknowledge);

    // Tunnelled data on any transmit ring.
    EUSB4EventCode SendUSB4HostInterfaceTunneledPacket(unsigned short ring, unsigned short length,
                                                       EDataPacketPattern pattern, bool interruptEnable,
                                                       EUSB4ControlProtocol eofPdf, EUSB4ControlProtocol sofPdf);
    EUSB4EventCode SendUSB4HostInterfaceTunneledFrame(unsigned short ring, unsigned short frameSize,
                                                      EDataPacketPattern pattern, unsigned char pieces,
                                                      bool interruptEnable, EUSB4ControlProtocol eofPdf,
                                                      EUSB4ControlProtocol sofPdf);

    // The key of the plugged-routers record: the route's HAL text, ", ", the adapter.
    static CSafeString PlugKey(RouteString const& route, unsigned char adapter);

    HostInterfaceAccess& m_hostInterfaceAccess;
    KestrelMng& m_kestrelMng;
    std::mutex m_mutex;
    std::vector<RXRingManager*> m_rxRings;
    std::vector<TXRingManager*> m_txRings;
    std::map<CSafeString, bool> m_routersPlugged;
    bool m_portAccessInitialized = false;
    bool m_allowTransmitFailure = false;
    bool m_allowResponseTimeout = false;
    bool m_allowPlugEventProcess = true;
    bool m_sendEnhancedNotificationAcks = false;
    PlugEventInfo m_pendingPlugEvent;
    PlugEventInfo m_lastUsedPlugEvent;

private:
    using Pairs = std::vector<std::unique_ptr<ITrafficPair const>>;

    // Throws the not-initialised text of the operation's family.
    void CheckInitialized() const;
    void CheckInitializedForPackets() const;
    TXRingManager& TxRing(unsigned short ring) const;
    RXRingManager& RxRing(unsigned short ring) const;
    // "Received %s" / "Transmitting %s", formatted only when Verbose lines are kept.
    static void LogPacket(char const* format, ITrafficPair const& pair);
    // Everything received on a ring: for ring 0 what the port held back comes first.
    Pairs TakeReceived(unsigned short ring);
    static ReceivedTraffic ToReceivedTraffic(Pairs pairs);
    // Checks a response of the expected kind; false when it answers another request.
    bool AcceptResponse(ITrafficPair const& pair, EUSB4TrafficObjectType expected, ResponsePacketInfo& info) const;
    void RewriteDescriptors(RingManager& ring, bool interruptEnable, bool requestStatus, EUSB4ControlProtocol eofPdf,
                            EUSB4ControlProtocol sofPdf);
    void ReadDescriptorWindow(RingManager& ring, std::uint32_t indexRegister, std::vector<void*>* destinations,
                              unsigned short count, bool latestUsed, char const* kind);
    void ResetRegister(std::uint32_t offset, unsigned int waitMs);
    // The sequence number of the next configuration request.
    unsigned char NextSequenceNumber();
    // One request and the wait for its answer.
    EUSB4EventCode Transaction(ControlPacketReadWriteParameters& request, TransmitDescriptorParameters const& descriptor,
                               EUSB4TrafficObjectType expected, ResponsePacketInfo& info, bool classifyOnly);
    void SendPacket(ControlPacketParameters const& packet, TransmitDescriptorParameters const& descriptor,
                    bool allowFailure);

    unsigned char m_sequenceNumber = 0;
    // Packets of ring 0 taken off the ring but not yet handled: they wait for
    // the next notification or hot plug read.
    std::deque<std::unique_ptr<ITrafficPair const>> m_ring0Held;
};
