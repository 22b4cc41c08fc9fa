#include "benchsim/hostif/KestrelRequests.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "groundwork/ByteOrder.h"
#include "benchsim/hostif/HostInterface.h"

using byteorder::GetLe;
using byteorder::PutLe;

namespace hostif {

namespace {

using Serve = int (*)(HostInterface&, std::uint8_t* record);

struct Handler {
    KestrelRequestInfo info;
    Serve serve;
};

int EnableAck(HostInterface& hi, std::uint8_t*)
{
    hi.setInterruptAck(true);
    return 0;
}

int DisableAck(HostInterface& hi, std::uint8_t*)
{
    hi.setInterruptAck(false);
    return 0;
}

int ClearCounters(HostInterface& hi, std::uint8_t*)
{
    hi.clearCounters();
    return 0;
}

// Ring counter record: 0 u32 ring, 4 u32 count.
int RingCounter(HostInterface& hi, std::uint8_t* record, RingDirection direction)
{
    const std::uint32_t ring = GetLe<std::uint32_t>(record);
    if (ring >= hi.ringCount())
        return EINVAL;
    PutLe<std::uint32_t>(record + 4, static_cast<std::uint32_t>(hi.interruptCount(direction, ring)));
    return 0;
}

int TxCounter(HostInterface& hi, std::uint8_t* record)
{
    return RingCounter(hi, record, RingDirection::Tx);
}

int RxCounter(HostInterface& hi, std::uint8_t* record)
{
    return RingCounter(hi, record, RingDirection::Rx);
}

// Physical mappings: nothing in the system uses them; accepted with no effect.
int Accept(HostInterface&, std::uint8_t*)
{
    return 0;
}

// Copy record: 0 u64 user buffer, 8 u64 kernel address, 16 u32 length.
int CopyToKernel(HostInterface& hi, std::uint8_t* record)
{
    const std::uint64_t user = GetLe<std::uint64_t>(record);
    if (user == 0)
        return EFAULT;
    return hi.dma().copyIn(GetLe<std::uint64_t>(record + 8), reinterpret_cast<const void*>(user),
                           GetLe<std::uint32_t>(record + 16));
}

int CopyToUser(HostInterface& hi, std::uint8_t* record)
{
    const std::uint64_t user = GetLe<std::uint64_t>(record);
    if (user == 0)
        return EFAULT;
    return hi.copyOut(GetLe<std::uint64_t>(record + 8), reinterpret_cast<void*>(user),
                      GetLe<std::uint32_t>(record + 16));
}

// Allocation record: 0 u32 size, 4 u32 process id, 8 u64 kernel address out, 16 u64 physical out.
int Allocate(HostInterface& hi, std::uint8_t* record)
{
    DmaStore::Block block;
    if (const int error = hi.dma().allocate(GetLe<std::uint32_t>(record), block))
        return error;
    PutLe<std::uint64_t>(record + 8, block.kernel);
    PutLe<std::uint64_t>(record + 16, block.physical);
    return 0;
}

// Release record: 0 u64 kernel address as allocated, 8 u32 alignment offset.
int Release(HostInterface& hi, std::uint8_t* record)
{
    return hi.dma().release(GetLe<std::uint64_t>(record));
}

// Dword write record: 0 u64 address, 8 u32 value, 12 u32 mask.
int WriteDword(HostInterface& hi, std::uint8_t* record)
{
    return hi.writeDword(GetLe<std::uint64_t>(record), GetLe<std::uint32_t>(record + 8),
                         GetLe<std::uint32_t>(record + 12));
}

// Dword read record: 0 u64 address, 8 u32 value out.
int ReadDword(HostInterface& hi, std::uint8_t* record)
{
    std::uint32_t value = 0;
    if (const int error = hi.readDword(GetLe<std::uint64_t>(record), value))
        return error;
    PutLe<std::uint32_t>(record + 8, value);
    return 0;
}

// Window record: 0 u64 base out, 8 u32 length out.
int WindowInfo(HostInterface& hi, std::uint8_t* record)
{
    PutLe<std::uint64_t>(record, hi.windowBase());
    PutLe<std::uint32_t>(record + 8, hi.windowLength());
    return 0;
}

constexpr Handler kHandlers[] = {
    {{"enable interrupt acknowledgement", KestrelRequest(kNone, 0, 0x81), 0}, EnableAck},
    {{"disable interrupt acknowledgement", KestrelRequest(kNone, 0, 0x82), 0}, DisableAck},
    {{"transmit ring interrupt counter", KestrelRequest(kReadWrite, 8, 0x85), 8}, TxCounter},
    {{"clear counters", KestrelRequest(kNone, 0, 0x89), 0}, ClearCounters},
    // Served under its bare number, though it passes the same record as its twin.
    {{"receive ring interrupt counter", KestrelRequest(kNone, 0, 0x90), 8}, RxCounter},
    {{"map physical address", KestrelRequest(kReadWrite, 24, 0xA0), 24}, Accept},
    {{"unmap physical address", KestrelRequest(kReadWrite, 16, 0xA1), 16}, Accept},
    {{"copy user to kernel", KestrelRequest(kReadWrite, 24, 0xA2), 24}, CopyToKernel},
    {{"copy kernel to user", KestrelRequest(kReadWrite, 24, 0xA3), 24}, CopyToUser},
    {{"allocate DMA memory", KestrelRequest(kReadWrite, 24, 0xA4), 24}, Allocate},
    {{"release DMA memory", KestrelRequest(kReadWrite, 24, 0xA5), 24}, Release},
    {{"write dword", KestrelRequest(kReadWrite, 16, 0xA9), 16}, WriteDword},
    {{"read dword", KestrelRequest(kReadWrite, 16, 0xAA), 16}, ReadDword},
    {{"register window", KestrelRequest(kRead, 16, 0xAB), 16}, WindowInfo},
};

struct RequestList {
    KestrelRequestInfo infos[std::size(kHandlers)];
    constexpr RequestList()
    {
        for (std::size_t i = 0; i < std::size(kHandlers); ++i)
            infos[i] = kHandlers[i].info;
    }
};
constexpr RequestList kRequestList;

} // namespace

std::span<const KestrelRequestInfo> KestrelRequests()
{
    return kRequestList.infos;
}

int ServeKestrelRequest(HostInterface& hostInterface, unsigned long request, void* record)
{
    for (const Handler& handler : kHandlers) {
        if (handler.info.request != request)
            continue;
        const int error = handler.info.recordSize != 0 && !record
                              ? EFAULT
                              : handler.serve(hostInterface, static_cast<std::uint8_t*>(record));
        if (error != 0)
            hostInterface.refused(std::string(handler.info.name) + ": " + std::strerror(error));
        return error;
    }
    hostInterface.refused("unknown I/O control " + std::to_string(request));
    return ENOTTY;
}

} // namespace hostif
