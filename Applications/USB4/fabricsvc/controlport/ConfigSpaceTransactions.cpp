// Configuration-space reads and writes by route string, adapter, space and
// dword offset, and the single packets the HAL sends without waiting.
#include "fabricsvc/controlport/USB4ControlPortAccess.h"

#include "controlport/internal/ControlPortRules.h"
#include "fabricsvc/traffic/TrafficParameters.h"
#include "groundwork/DoThrow.h"

#include <array>
#include <cstring>

using namespace controlport;

namespace {

// Preset into the results of dword and qword reads before the request goes out. A register may
// really hold this value, so callers must judge success by the returned event code.
constexpr unsigned int kDeadBeef = 0xDEADBEEF;
// Bounds a register run and sizes the local dword arrays, so the two cannot drift apart. 60 dwords
// are 240 bytes, which still fits the unsigned char buffer sizes.
constexpr unsigned int kMaxDwords = 60;
// Bytes of a request without write data; a write adds 4 for each dword.
constexpr unsigned int kRequestLength = 16;

// Fills the fields that read and write requests have in common. The sequence number is left for
// Transaction to set, and a write must still attach its data pointer.
template <typename Parameters>
Parameters Request(RouteString const& route, unsigned char adapter, EUSB4ConfigurationSpace space,
                   unsigned short offset, unsigned char size)
{
    Parameters request;
    request.m_routeString = route;
    request.m_address = offset;
    request.m_size = size;
    request.m_configurationSpace = space;
    request.m_adapterNumber = adapter;
    return request;
}

// Count and buffer of a register run, checked before anything is sent; kind is "Read" or "Write".
void CheckRegisterRun(char const* kind, unsigned char count, unsigned char bytes)
{
    // The upper bound protects the callers' arrays of kMaxDwords entries, which are filled or
    // copied by this count.
    if (count == 0 || count > kMaxDwords)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal failure: %s Request size is invalid (requested %u DWs)",
                                     kind, unsigned(count));
    // The count is in dwords and the buffer size in bytes: 3 dwords need 12 bytes, so a buffer of
    // 11 throws.
    if (bytes < 4u * count)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Failure: Buffer is not big enough to hold response %s Data (Buffer = %u "
                                     "bytes, Want %u DWs)",
                                     kind, unsigned(bytes), unsigned(count));
}

TransmitDescriptorParameters ReadRequestDescriptor() { return Descriptor(kRequestLength, PDF_NONE, PDF_READ); }

// The length covers the data as well: 3 dwords give 16 + 12 = 28 bytes.
TransmitDescriptorParameters WriteRequestDescriptor(unsigned int dwords)
{
    return Descriptor(kRequestLength + 4 * dwords, PDF_NONE, PDF_WRITE);
}

} // namespace

// Hands out the current number and then steps the counter, going back to 0 after
// SEQUENCE_NUMBER_COUNT - 1.
unsigned char USB4ControlPortAccess::NextSequenceNumber()
{
    const unsigned char sequence = m_sequenceNumber;
    m_sequenceNumber = static_cast<unsigned char>((sequence + 1) % SEQUENCE_NUMBER_COUNT);
    return sequence;
}

// The common path of the reads and writes that wait for an answer. It numbers the request, records
// its identity in info, sends it and then returns what ReceiveRouterResponse reports. The caller
// prepares info with the expected size and, for a read, the place for the data.
EUSB4EventCode USB4ControlPortAccess::Transaction(ControlPacketReadWriteParameters& request,
                                                  TransmitDescriptorParameters const& descriptor,
                                                  EUSB4TrafficObjectType expected, ResponsePacketInfo& info,
                                                  bool classifyOnly)
{
    // The number must be set before the identity below is copied from the request, or info would
    // describe a different packet from the one sent.
    request.m_sequenceNumber = NextSequenceNumber();
    info.request = RequestIdentity{request.m_routeString, request.m_address, request.m_sequenceNumber};
    TransmitControlPacket(descriptor, request);
    return ReceiveRouterResponse(expected, info, classifyOnly);
}

// Reads one dword straight into the caller's variable, which info.data points to. The optional
// eventCodeOut travels to the receive side in info as well.
EUSB4EventCode USB4ControlPortAccess::ReadDwordFromUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                                   EUSB4ConfigurationSpace space,
                                                                   unsigned short offset, unsigned int& value,
                                                                   EUSB4EventCode* eventCodeOut, bool classifyOnly)
{
    value = kDeadBeef;
    auto request = Request<ReadRequestParameters>(route, adapter, space, offset, 1);
    ResponsePacketInfo info;
    info.expectedSize = 1;
    info.data = &value;
    info.eventCodeOut = eventCodeOut;
    return Transaction(request, ReadRequestDescriptor(), USB4_READ_RESPONSE, info, classifyOnly);
}

// Reads two consecutive dwords in one request and joins them, the lower offset giving the low
// half. On failure the value stays 0x00000000DEADBEEF, because the preset is only 32 bits wide.
EUSB4EventCode USB4ControlPortAccess::ReadQwordFromUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                                   EUSB4ConfigurationSpace space,
                                                                   unsigned short offset, unsigned long& value)
{
    value = kDeadBeef;
    std::array<unsigned int, 2> dwords{};
    auto request = Request<ReadRequestParameters>(route, adapter, space, offset, 2);
    ResponsePacketInfo info;
    info.expectedSize = 2;
    info.data = dwords.data();
    const EUSB4EventCode result = Transaction(request, ReadRequestDescriptor(), USB4_READ_RESPONSE, info, false);
    // Dwords 0x11111111 and 0x22222222 become 0x2222222211111111. The cast before the shift
    // matters, as a 32-bit operand cannot be shifted by 32.
    if (result == NO_ERROR)
        value = dwords[0] | (static_cast<unsigned long>(dwords[1]) << 32);
    return result;
}

EUSB4EventCode USB4ControlPortAccess::ReadRegistersFromUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                                       EUSB4ConfigurationSpace space,
                                                                       unsigned short offset, unsigned char count,
                                                                       void* buffer, unsigned char bufferSize,
                                                                       bool classifyOnly)
{
    // The null pointer stands for sizeOut, which this overload does not offer.
    return ReadRegistersFromUSB4ConfigSpace(route, adapter, space, offset, count, buffer, bufferSize, nullptr,
                                            classifyOnly);
}

// Reads a run of up to 60 dwords in one request. The data lands in a local array first and reaches
// the caller's buffer only when the whole transaction succeeds, so a failed read leaves that
// buffer as it was; there is no preset here as in the dword read.
EUSB4EventCode USB4ControlPortAccess::ReadRegistersFromUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                                       EUSB4ConfigurationSpace space,
                                                                       unsigned short offset, unsigned char count,
                                                                       void* buffer, unsigned char bufferSize,
                                                                       unsigned char* sizeOut, bool classifyOnly)
{
    // Runs before the request is built, so a bad count or a short buffer throws without using up a
    // sequence number.
    CheckRegisterRun("Read", count, bufferSize);
    // The caller's buffer need not be aligned for dwords.
    std::array<unsigned int, kMaxDwords> dwords{};
    auto request = Request<ReadRequestParameters>(route, adapter, space, offset, count);
    ResponsePacketInfo info;
    info.expectedSize = count;
    info.data = buffer != nullptr ? dwords.data() : nullptr;
    info.sizeOut = sizeOut;
    const EUSB4EventCode result = Transaction(request, ReadRequestDescriptor(), USB4_READ_RESPONSE, info, classifyOnly);
    // The check at the top has already established that the buffer holds at least 4 * count bytes.
    if (result == NO_ERROR)
        std::memcpy(buffer, dwords.data(), 4u * count);
    return result;
}

// Learns an adapter number from the response instead of from a register. It reads dword 0 of the
// router space through adapter 0, drops the value and takes the number that the receive side left
// in info. On failure the caller sees 255.
EUSB4EventCode USB4ControlPortAccess::GetAdapterNumberFromUSB4ConfigSpaceReadRequest(RouteString const& route,
                                                                                     unsigned char& adapter,
                                                                                     bool classifyOnly)
{
    adapter = 255;
    unsigned int dword = 0;
    auto request = Request<ReadRequestParameters>(route, 0, USB4_ROUTER_CONFIGURATION_SPACE, 0, 1);
    ResponsePacketInfo info;
    info.expectedSize = 1;
    // The read needs a destination, but its content is not used afterwards.
    info.data = &dword;
    const EUSB4EventCode result = Transaction(request, ReadRequestDescriptor(), USB4_READ_RESPONSE, info, classifyOnly);
    if (result == NO_ERROR)
        adapter = info.adapterNumber;
    return result;
}

// A run of one dword; sizeof value is 4, exactly what the size check asks for.
EUSB4EventCode USB4ControlPortAccess::WriteDwordToUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                                  EUSB4ConfigurationSpace space, unsigned short offset,
                                                                  unsigned int value, bool classifyOnly)
{
    return WriteRegistersToUSB4ConfigSpace(route, adapter, space, offset, 1, &value, sizeof value, classifyOnly);
}

// Sends both halves in a single request, low half at the lower offset, mirroring the qword read.
// 0x1122334455667788 goes out as 0x55667788 followed by 0x11223344.
EUSB4EventCode USB4ControlPortAccess::WriteQwordToUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                                  EUSB4ConfigurationSpace space, unsigned short offset,
                                                                  unsigned long value)
{
    const std::array<unsigned int, 2> dwords{static_cast<unsigned int>(value), static_cast<unsigned int>(value >> 32)};
    return WriteRegistersToUSB4ConfigSpace(route, adapter, space, offset, 2, dwords.data(), sizeof dwords, false);
}

// The other waiting writes end up here. It checks the arguments, copies the data to a local dword
// array and waits for the write response.
EUSB4EventCode USB4ControlPortAccess::WriteRegistersToUSB4ConfigSpace(RouteString const& route, unsigned char adapter,
                                                                      EUSB4ConfigurationSpace space,
                                                                      unsigned short offset, unsigned char count,
                                                                      void const* data, unsigned char dataSize,
                                                                      bool classifyOnly)
{
    // Tested before the copy below, which would otherwise read through the null pointer.
    if (data == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Failure:  No Write Data given for Write Request");
    CheckRegisterRun("Write", count, dataSize);
    // The caller's data is untyped and may be unaligned, so it is copied into real dwords first.
    std::array<unsigned int, kMaxDwords> dwords{};
    std::memcpy(dwords.data(), data, 4u * count);
    auto request = Request<WriteRequestParameters>(route, adapter, space, offset, count);
    // The request keeps only a pointer, so the array must outlive the call to Transaction.
    request.m_data = dwords.data();
    ResponsePacketInfo info;
    // A write expects its response to name the same dword count. No data pointer is set, since
    // there is nothing to hand back.
    info.expectedSize = count;
    return Transaction(request, WriteRequestDescriptor(count), USB4_WRITE_RESPONSE, info, classifyOnly);
}

// Changes only the bits set in mask, by a read followed by a write of the whole dword. With old
// 0xAABBCCDD, mask 0x0000FF00 and value 0x00001200, the register is written as 0xAABB12DD. Value
// bits outside the mask are ignored.
EUSB4EventCode USB4ControlPortAccess::WriteDwordWithMaskToUSB4ConfigSpace(RouteString const& route,
                                                                          unsigned char adapter,
                                                                          EUSB4ConfigurationSpace space,
                                                                          unsigned short offset, unsigned int value,
                                                                          unsigned int mask)
{
    unsigned int old = 0;
    const EUSB4EventCode read = ReadDwordFromUSB4ConfigSpace(route, adapter, space, offset, old, nullptr, false);
    // Without this return the preset of the failed read would be merged in and written to the
    // register.
    if (read != NO_ERROR)
        return read;
    return WriteDwordToUSB4ConfigSpace(route, adapter, space, offset, (value & mask) | (old & ~mask), false);
}

// The 64-bit counterpart: one two-dword read, then one two-dword write. Both halves are written
// back even if the mask touches only one of them.
EUSB4EventCode USB4ControlPortAccess::WriteQwordWithMaskToUSB4ConfigSpace(RouteString const& route,
                                                                          unsigned char adapter,
                                                                          EUSB4ConfigurationSpace space,
                                                                          unsigned short offset, unsigned long value,
                                                                          unsigned long mask)
{
    unsigned long old = 0;
    const EUSB4EventCode read = ReadQwordFromUSB4ConfigSpace(route, adapter, space, offset, old);
    // Nothing is written after a failed read, and the caller gets the event code of the read.
    if (read != NO_ERROR)
        return read;
    return WriteQwordToUSB4ConfigSpace(route, adapter, space, offset, (value & mask) | (old & ~mask));
}

// Sends one read request of one dword and returns without collecting a response. It goes around
// Transaction, so it takes no number from NextSequenceNumber. The descriptor is the caller's and
// is used as given.
void USB4ControlPortAccess::SendUSB4ControlPacketReadRequest(RouteString const& route, unsigned char adapter,
                                                             EUSB4ConfigurationSpace space, unsigned short offset,
                                                             TransmitDescriptorParameters const& descriptor)
{
    TransmitControlPacket(descriptor, Request<ReadRequestParameters>(route, adapter, space, offset, 1));
}

// Sends a one-dword write without waiting for its response. Unlike the waiting writes, it lets the
// caller choose the start PDF and the interrupt flag, while the end PDF stays PDF_WRITE.
void USB4ControlPortAccess::SendWriteRequestPacket(RouteString const& route, unsigned char adapter,
                                                   EUSB4ConfigurationSpace space, unsigned short offset,
                                                   unsigned int value, bool interruptEnable,
                                                   EUSB4ControlProtocol sofPdf)
{
    auto request = Request<WriteRequestParameters>(route, adapter, space, offset, 1);
    // Points at the by-value parameter, which lives until this function returns.
    request.m_data = &value;
    // 16 bytes of request plus one data dword make a length of 20.
    TransmitControlPacket(Descriptor(kRequestLength + 4, sofPdf, PDF_WRITE, interruptEnable), request);
}

// The sequence comes from the caller and does not touch the counter used for reads and writes, so
// a test can send any value it needs.
void USB4ControlPortAccess::SendUSB4ControlPacketNotification(RouteString const& route, EUSB4EventCode code,
                                                              unsigned char eventInfo, unsigned char plug,
                                                              unsigned char sequence,
                                                              TransmitDescriptorParameters const& descriptor)
{
    NotificationPacketParameters notification;
    notification.m_routeString = route;
    notification.m_eventCode = code;
    notification.m_eventInfo = eventInfo;
    notification.m_plug = plug;
    notification.m_sequence = sequence;
    TransmitControlPacket(descriptor, notification);
}

// The route is the only field filled in; the others keep the defaults of the parameter type.
void USB4ControlPortAccess::SendUSB4ControlPacketNotificationAck(RouteString const& route,
                                                                 TransmitDescriptorParameters const& descriptor)
{
    NotificationAcknowledgementPacketParameters acknowledgement;
    acknowledgement.m_routeString = route;
    TransmitControlPacket(descriptor, acknowledgement);
}

// The sequence is passed in by the caller rather than drawn from NextSequenceNumber. The
// descriptor is a pointer, not a reference, so that null can mean "use the automatic settings".
void USB4ControlPortAccess::SendUSB4ControlPacketEnhancedNotificationAckPacket(
    RouteString const& route, unsigned char sequence, TransmitDescriptorParameters* descriptor)
{
    EnhancedNotificationAcknowledgementPacketParameters acknowledgement;
    acknowledgement.m_routeString = route;
    acknowledgement.m_sequence = sequence;
    // Without settings of its own it goes as an automatic acknowledgement would.
    TransmitControlPacket(descriptor != nullptr ? *descriptor : EnhancedAckDescriptor(), acknowledgement);
}
