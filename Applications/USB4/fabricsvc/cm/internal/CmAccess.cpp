#include "cm/internal/CmAccess.h"

#include "cm/internal/AdapterFields.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "hostchecks/common/Delays.h"

#include <chrono>

namespace cm {

namespace {

// As long as a ring poll pauses.
constexpr unsigned int kPollPauseUs = 100;

} // namespace

ZelLogger& Log() { return *CAppState::Log(); }

CSafeString Description(EUSB4EventCode code) { return CUSB4Helper::EventCodeDescription(code, RESPONSE_TO_REQUEST); }

void PollPause() { delayus(kPollPauseUs); }

std::uint64_t NowMs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

void Flush() { FlushOutput(true); }

unsigned short AdapterCapabilities(char const* route, unsigned char adapter)
{
    return static_cast<unsigned short>(cmregs::ADP_CS_1_NEXT_CAP.Get(Read(route, adapter, kAdapterSpace, cmregs::ADP_CS_1)));
}

USB4_CAPABILITY AdapterCapability(char const* route, unsigned char adapter, ECapabilityID id)
{
    USB4_CAPABILITY capability;
    ConfigurationSpaceAccess::getCapability(route, adapter, kAdapterSpace, capability,
                                            AdapterCapabilities(route, adapter), id, false);
    return capability;
}

bool PollRouterBit(char const* route, unsigned short offset, BitField bit, std::uint64_t timeoutMs,
                   ExerciserDelay delay)
{
    const std::uint64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        // A bit found set counts whenever it is read; the poll gives up only after a read that began
        // past the deadline, so a thread held up under load cannot time out a bit that is set.
        const std::uint64_t t = NowMs();
        if (bit.Get(ReadRouter(route, offset, false, delay)) != 0)
            return true;
        if (t > deadline)
            return false;
        PollPause();
    }
}

std::uint32_t Read(char const* route, unsigned char adapter, char const* space, unsigned short offset, bool passive,
                   ExerciserDelay delay)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route, adapter, space, offset, &value,
                                           passive ? PASSIVE_CLASSIFY_ONLY : PASSIVE_PROCESS, delay);
    return value;
}

CodedRead ReadCoded(char const* route, unsigned char adapter, char const* space, unsigned short offset, bool passive)
{
    CodedRead read{NO_ERROR, 0};
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route, adapter, space, offset, &value, &read.code, passive);
    if (read.ok())
        read.value = value;
    return read;
}

void WriteMasked(char const* route, unsigned char adapter, char const* space, unsigned short offset,
                 std::uint32_t value, std::uint32_t mask)
{
    HALWriteDwordWithMaskToUSB4ConfigSpace(route, adapter, space, offset, value, mask, false);
}

std::uint64_t ReadQword(char const* route, unsigned char adapter, char const* space, unsigned short offset)
{
    unsigned long value = 0;
    HALReadQwordFromUSB4ConfigurationSpace(route, adapter, space, offset, &value);
    return value;
}

void WriteQword(char const* route, unsigned char adapter, char const* space, unsigned short offset,
                std::uint64_t value, std::uint64_t mask)
{
    HALWriteQwordWithMaskToUSB4ConfigurationSpace(route, adapter, space, offset, value, mask);
}

} // namespace cm
