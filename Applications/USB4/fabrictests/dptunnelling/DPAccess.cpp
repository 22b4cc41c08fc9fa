/*
 * Gives the DP procedures their clock, their single-dword register accesses and their adapter
 * lookup. Register accesses take the route from the router or adapter object, and DP capability
 * registers are reached by adding an index to the adapter's capability offset.
 */
#include "fabrictests/dptunnelling/DPAccess.h"

#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <chrono>

std::uint64_t DPNowMs()
{
    // The cast drops the fraction of a millisecond, so two readings can be equal although time has
    // passed between them.
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

void DPWaitMs(std::uint32_t ms) { Clock::sleep_for(std::chrono::milliseconds(ms)); }

std::uint32_t ReadAdapterDword(const TunnelingAdapter& adapter, std::uint16_t dword)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(adapter.m_routeString.get(), adapter.m_adapterNumber, "PORT", dword, &value,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

std::uint32_t ReadDPRegister(const TunnelingAdapter& adapter, std::uint16_t index)
{
    // The sum is computed as int and narrowed back to a 16-bit dword index: offset 0x30 with index
    // 2 reads dword 0x32.
    return ReadAdapterDword(adapter, static_cast<std::uint16_t>(adapter.m_capabilityOffset + index));
}

void WriteDPRegister(const TunnelingAdapter& adapter, std::uint16_t index, std::uint32_t value, std::uint32_t mask)
{
    HALWriteDwordWithMaskToUSB4ConfigSpace(adapter.m_routeString.get(), adapter.m_adapterNumber, "PORT",
                                           static_cast<unsigned short>(adapter.m_capabilityOffset + index), value,
                                           mask, false);
}

std::uint32_t ReadRouterDword(const DPTunnelingRouter& router, std::uint16_t dword)
{
    unsigned int value = 0;
    // The router's own space is addressed with adapter number 0 and "DEVICE", unlike the "PORT"
    // reads above.
    HALReadDwordFromUSB4ConfigurationSpace(router.m_routeString.get(), 0, "DEVICE", dword, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

DPTunnelingAdapter& DPAdapterOf(const DPTunnelingRouter& router, std::uint8_t number, const char* missing)
{
    auto* adapter = dynamic_cast<DPTunnelingAdapter*>(router.getAdapter(number));
    // The cast gives null both for a null pointer and for an adapter of another type, so one test
    // covers both. The text goes through "%s" so that a percent sign in it is not taken as a
    // format.
    if (adapter == nullptr)
        DoThrow<ZelRunTimeException>("%s", missing);
    return *adapter;
}

std::uint8_t ChosenDPAdapter(const DPTunnelingRouter& router, bool dpIn, bool second)
{
    if (dpIn)
        return second ? router.m_secondAvailableDPIn : router.m_availableDPIn;
    return second ? router.m_secondAvailableDPOut : router.m_availableDPOut;
}
