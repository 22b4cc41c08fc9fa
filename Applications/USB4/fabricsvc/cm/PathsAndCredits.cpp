// Path hops and buffer credits: one hop of a path in an adapter's path
// configuration space, whether a router has protocol paths enabled, and the
// link, path and non-flow-controlled credits of an adapter.
#include "fabricsvc/cm/ConnectionManager.h"

#include "cm/internal/AdapterFields.h"
#include "cm/internal/CmAccess.h"
#include "cm/internal/PathFields.h"
#include "cm/internal/RouterFields.h"

#include <exception>

using namespace cmregs;

namespace {

constexpr std::uint64_t kPendingTimeoutMs = 500;
constexpr std::uint32_t kMaxCredits = 127;

// Which bits of the first dword of a protocol adapter's capability mean a path is enabled.
struct PathEnable
{
    EUSB4AdapterType type;
    std::uint32_t bits;
};
constexpr PathEnable kPathEnables[] = {
    {ADAPTER_TYPE_PCIE_DOWN, ADP_CAP_0_ENABLE.Mask()},
    {ADAPTER_TYPE_PCIE_UP, ADP_CAP_0_ENABLE.Mask()},
    {ADAPTER_TYPE_USB3_GEN_X_DOWN, ADP_CAP_0_ENABLE.Mask()},
    {ADAPTER_TYPE_USB3_GEN_X_UP, ADP_CAP_0_ENABLE.Mask()},
    {ADAPTER_TYPE_DP_IN, ADP_CAP_0_ENABLE.Mask() | ADP_DP_CAP_0_AUX_ENABLE.Mask()},
    {ADAPTER_TYPE_DP_OUT, ADP_CAP_0_ENABLE.Mask() | ADP_DP_CAP_0_AUX_ENABLE.Mask()},
};

unsigned short PathEntry(std::uint16_t path) { return static_cast<unsigned short>(kPathEntryDwords * path); }

std::uint64_t PathEntryValue(std::uint32_t cs0, std::uint32_t cs1) { return (std::uint64_t{cs1} << 32) | cs0; }

// T, L and P0 of an adapter.
struct Credits
{
    std::uint32_t totalBuffers;
    std::uint32_t linkCredits;
    std::uint32_t path0Credits;

    static Credits Of(const char* route, std::uint8_t adapter)
    {
        return {ADP_CS_4_TOTAL_BUFFERS.Get(cm::Read(route, adapter, cm::kAdapterSpace, ADP_CS_4)),
                ADP_CS_5_LINK_CREDITS.Get(cm::Read(route, adapter, cm::kAdapterSpace, ADP_CS_5)),
                PATH_CS_0_CREDITS.Get(cm::Read(route, adapter, cm::kPathSpace, PathEntry(0)))};
    }
};

// A difference of unsigned numbers; a negative one is past the cap as well.
std::uint8_t Capped(std::uint32_t value) { return static_cast<std::uint8_t>(value > kMaxCredits ? kMaxCredits : value); }

} // namespace

bool ConnectionManager::isPathEnabled(const CSafeString& routeText)
{
    char const* route = routeText.get();
    const std::uint32_t maxAdapter = ROUTER_CS_1_MAX_ADAPTER.Get(cm::ReadRouter(route, ROUTER_CS_1));
    for (unsigned a = 1; a <= maxAdapter; ++a) {
        const auto adapter = static_cast<std::uint8_t>(a);
        const cm::CodedRead type = cm::ReadCoded(route, adapter, cm::kAdapterSpace, ADP_CS_2);
        if (!type.ok())
            continue;
        for (PathEnable const& enable : kPathEnables) {
            if (ADP_CS_2_TYPE.Get(type.value) != enable.type)
                continue;
            const USB4_CAPABILITY capability = cm::AdapterCapability(route, adapter, PROTOCOL_ADAPTER_CAPABILITY);
            if ((cm::Read(route, adapter, cm::kAdapterSpace, capability.offset) & enable.bits) != 0)
                return true;
        }
    }
    return false;
}

void ConnectionManager::setupPathSingleHopFull(const CSafeString& route, std::uint8_t adapter, std::uint16_t path,
                                               std::uint8_t outputAdapter, std::uint16_t outputHopId,
                                               std::uint8_t weight, std::uint8_t priority, bool counterEnable,
                                               std::uint16_t counterId, bool ifc, bool efc, bool ise, bool ese,
                                               std::uint8_t pathCredits, bool ingressFields, bool valid,
                                               bool pmPacketSupport)
{
    ZelLogger& log = cm::Log();
    try {
        log.Write(TEST_STATUS_PASS,
                  "Configuring %s, port %u, path %u to output port %u, output hop id %u, counter enable %u, counter ID %u%s",
                  route, static_cast<unsigned>(adapter), static_cast<unsigned>(path), static_cast<unsigned>(outputAdapter),
                  static_cast<unsigned>(outputHopId), counterEnable ? 1u : 0u, static_cast<unsigned>(counterId),
                  pmPacketSupport && ingressFields ? ", PM Packet Support" : "");
        const CSafeString credits = ingressFields ? CSafeString::to_string(pathCredits) : CSafeString("N/A");
        log.Write(TEST_STATUS_PASS, "Path credits: %s, Weight: %u, Priority: %u%s%s%s%s", credits,
                  static_cast<unsigned>(weight), static_cast<unsigned>(priority), ifc && ingressFields ? ", IFC" : "",
                  efc ? ", EFC" : "", ise && ingressFields ? ", ISE" : "", ese ? ", ESE" : "");
        // Each argument stays inside its own field.
        std::uint32_t cs0 = PATH_CS_0_OUTPUT_HOPID.Set(0, outputHopId);
        cs0 = PATH_CS_0_OUTPUT_ADAPTER.Set(cs0, outputAdapter);
        cs0 = PATH_CS_0_CREDITS.Set(cs0, pathCredits);
        cs0 = PATH_CS_0_PM_SUPPORT.Set(cs0, pmPacketSupport);
        cs0 = PATH_CS_0_VALID.Set(cs0, valid);
        std::uint32_t cs1 = PATH_CS_1_WEIGHT.Set(0, weight);
        cs1 = PATH_CS_1_PRIORITY.Set(cs1, priority);
        cs1 = PATH_CS_1_COUNTER_ID.Set(cs1, counterId);
        cs1 = PATH_CS_1_COUNTER_ENABLE.Set(cs1, counterEnable);
        cs1 = PATH_CS_1_IFC.Set(cs1, ifc);
        cs1 = PATH_CS_1_EFC.Set(cs1, efc);
        cs1 = PATH_CS_1_ISE.Set(cs1, ise);
        cs1 = PATH_CS_1_ESE.Set(cs1, ese);
        cm::WriteQword(route.get(), adapter, cm::kPathSpace, PathEntry(path), PathEntryValue(cs0, cs1),
                       ingressFields ? kPathMaskWithIngress : kPathMaskWithoutIngress);
    } catch (std::exception const&) {
        log.Write(TEST_STATUS_ERROR, "Error while setting up Single Hop Path");
        throw std::exception();
    }
}

void ConnectionManager::tearDownPathSingleHop(const CSafeString& route, std::uint8_t adapter, std::uint16_t path)
{
    ZelLogger& log = cm::Log();
    try {
        log.Write(TEST_STATUS_PASS, "Writing 0 to valid bit in Router %s, Port %u, Path %d CS", route,
                  static_cast<unsigned>(adapter), static_cast<int>(path));
        cm::WriteQword(route.get(), adapter, cm::kPathSpace, PathEntry(path), 0, kPathValidMask);
        const std::uint64_t deadline = cm::NowMs() + kPendingTimeoutMs;
        log.Write(TEST_STATUS_PASS, "Polling Pending Packets bit...");
        for (;;) {
            const std::uint64_t t = cm::NowMs();
            const std::uint64_t entry = cm::ReadQword(route.get(), adapter, cm::kPathSpace, PathEntry(path));
            if (t > deadline) {
                log.Write(TEST_STATUS_WARNING,
                          "Pending Packets bit timed out during path teardown in Router %s, Port %u, Path %d CS.", route,
                          static_cast<unsigned>(adapter), static_cast<int>(path));
                break;
            }
            if (PATH_CS_1_PENDING.Get(static_cast<std::uint32_t>(entry >> 32)) == 0)
                break;
            cm::PollPause();
        }
        log.Write(TEST_STATUS_PASS, "Hop tear down finished.");
    } catch (std::exception const&) {
        log.Write(TEST_STATUS_ERROR, "Error while tearing down Single Hop Path");
        throw std::exception();
    }
}

std::uint8_t ConnectionManager::calculatePathCredits(const char* route, std::uint8_t adapter)
{
    const Credits credits = Credits::Of(route, adapter);
    const std::uint8_t available = Capped(credits.totalBuffers - credits.linkCredits - credits.path0Credits);
    return credits.linkCredits != 0 && credits.linkCredits < available ? static_cast<std::uint8_t>(credits.linkCredits)
                                                                       : available;
}

std::uint8_t ConnectionManager::calculateLinkCredits(const char* route, std::uint8_t adapter)
{
    const Credits credits = Credits::Of(route, adapter);
    return Capped(credits.totalBuffers - credits.path0Credits);
}

void ConnectionManager::setLinkCredits(const char* route, std::uint8_t adapter, std::uint8_t credits)
{
    cm::Log().Write(TEST_STATUS_PASS, "Set LinkCreditsAllocated for %s port %u credits %u", route,
                    static_cast<unsigned>(adapter), static_cast<unsigned>(credits));
    cm::WriteField(route, adapter, cm::kAdapterSpace, ADP_CS_5, ADP_CS_5_LINK_CREDITS, credits);
}

void ConnectionManager::setNonFlowCredits(const char* route, std::uint8_t adapter, std::uint8_t credits)
{
    cm::Log().Write(TEST_STATUS_PASS, "Set NonFlowControlledBuffer for %s port %u credits %u", route,
                    static_cast<unsigned>(adapter), static_cast<unsigned>(credits));
    cm::WriteField(route, adapter, cm::kAdapterSpace, ADP_CS_4, ADP_CS_4_NFC_BUFFERS, credits);
}
