/*
 * Picks the DP IN and DP OUT adapters that a router can use for tunnelling, remembers their
 * numbers, and reads the router's DP buffer needs. The searches walk the inherited adapter list,
 * clear the receive ring before checking an entry, and leave the resource of a chosen DP IN
 * adapter allocated. The stored numbers use 0 for none, and clearAvailableDPAdapter sets them back
 * to that after an unplug check. The query and buffer allocation operations both read their
 * outcome from the status bits of the returned command dword.
 */
#include "fabrictests/setup/DPTunnelingRouter.h"

#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/setup/DPTunnelingAdapter.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/packets/RouteString.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

namespace {

constexpr EUSB4AdapterType kDpIn = static_cast<EUSB4AdapterType>(0x0E0101);
constexpr EUSB4AdapterType kDpOut = static_cast<EUSB4AdapterType>(0x0E0102);
// Status of a router operation in its command dword.
constexpr std::uint32_t kOperationStatusMask = 0x3F000000;
constexpr unsigned kOperationStatusShift = 24;
// Buffer allocation parameter dword: id in the low half, value in the high half.
constexpr std::uint32_t kDPTunnelingRouterParameterIdMask = 0xFFFF;
constexpr unsigned kDPTunnelingRouterParameterValueShift = 16;
constexpr std::uint32_t kBaMinDpAuxId = 2;
constexpr std::uint32_t kBaMinDpMainId = 3;
// The metadata of a buffer allocation answer counts its parameter dwords in the low byte.
constexpr std::uint32_t kParameterCountMask = 0xFF;

} // namespace

// The zeros matter: 0 marks an adapter number as not found, and the credit sum starts from 0 until
// a buffer allocation answer fills it.
DPTunnelingRouter::DPTunnelingRouter(const Router& router)
    : TunnelingRouter(router), m_availableDPIn(0), m_availableDPOut(0), m_secondAvailableDPIn(0),
      m_secondAvailableDPOut(0), m_baMinDPAux(0), m_baMinDPMain(0)
{
}

DPTunnelingRouter::~DPTunnelingRouter() = default;

bool DPTunnelingRouter::qualifiesAsDPIn(TunnelingAdapter& entry)
{
    // The type test must come before the static_cast, which is unchecked and relies on entries of
    // this type being DPTunnelingAdapter objects.
    if (entry.m_adapterType != kDpIn)
        return false;
    auto& adapter = static_cast<DPTunnelingAdapter&>(entry);
    // A plugged adapter's resource is allocated by the availability check itself; it is not allocated twice.
    if (adapter.isDPAdapterAvailable())
        return true;
    // Reached when there was no plug event or when the allocation inside the availability check
    // failed. The router is then asked directly, and allocation is tried only if it reports a free
    // resource.
    return runQueryDPResourceOperation(adapter.m_adapterNumber) && adapter.allocateDPResource();
}

// Unlike DP IN, there is no resource query to fall back on; the plug event or the HPD bit settles
// it.
bool DPTunnelingRouter::qualifiesAsDPOut(TunnelingAdapter& entry)
{
    return entry.m_adapterType == kDpOut && static_cast<DPTunnelingAdapter&>(entry).isDPAdapterAvailable();
}

void DPTunnelingRouter::reportFound(EUSB4AdapterType type, std::uint8_t adapterNumber)
{
    Log().Info("");
    Log().Info(type == kDpIn ? "Found DP IN adapter %u" : "Found DP OUT adapter %u", unsigned(adapterNumber));
    FlushOutput(true);
}

// The first qualifying entry in list order wins. On failure the stored number keeps its earlier
// value, so the returned status is what tells whether this search succeeded.
TEST_STATUS DPTunnelingRouter::findAvailableDPAdapter(EUSB4AdapterType type)
{
    for (const auto& entry : m_adapters) {
        if (!entry)
            continue;
        // isDPAdapterAvailable does not clear the ring itself, so it is done here before each
        // entry is examined.
        HALClearAndAckRxRing();
        const bool found = (type == kDpIn && qualifiesAsDPIn(*entry)) || (type == kDpOut && qualifiesAsDPOut(*entry));
        if (found) {
            (type == kDpIn ? m_availableDPIn : m_availableDPOut) = entry->m_adapterNumber;
            reportFound(type, entry->m_adapterNumber);
            return TEST_STATUS_PASS;
        }
    }
    return TEST_STATUS_FAIL;
}

// Returns a nonzero adapter number or throws; it does not return 0 to signal failure. The two
// directions define "second" differently: DP IN skips the first adapter by position, DP OUT counts
// adapters that qualify.
std::uint8_t DPTunnelingRouter::findSecondAvailableDPAdapter(EUSB4AdapterType type)
{
    if (type == kDpIn) {
        bool firstPassed = false;
        for (const auto& entry : m_adapters) {
            if (!entry)
                continue;
            HALClearAndAckRxRing();
            if (entry->m_adapterType != kDpIn)
                continue;
            // The first DP IN entry is passed over without being tested. With DP IN adapters 5, 6
            // and 7, the search tries 6 and then 7, and 5 is considered only by the fallback after
            // the loop.
            if (!firstPassed) {
                firstPassed = true;
                continue;
            }
            if (qualifiesAsDPIn(*entry)) {
                m_secondAvailableDPIn = entry->m_adapterNumber;
                reportFound(type, m_secondAvailableDPIn);
                return m_secondAvailableDPIn;
            }
        }
        // A router with one usable DP IN adapter gives it as its second one too.
        findAvailableDPAdapter(kDpIn);
        m_secondAvailableDPIn = m_availableDPIn;
        if (m_secondAvailableDPIn != 0)
            return m_secondAvailableDPIn;
    } else if (type == kDpOut) {
        unsigned found = 0;
        for (const auto& entry : m_adapters) {
            if (!entry)
                continue;
            HALClearAndAckRxRing();
            if (!qualifiesAsDPOut(*entry))
                continue;
            // Each match overwrites the previous one. If adapters 10 and 11 qualify, 10 is stored
            // first and 11 is returned; if only 10 qualifies, 10 is returned as the second
            // adapter.
            m_secondAvailableDPOut = entry->m_adapterNumber;
            reportFound(type, m_secondAvailableDPOut);
            if (++found == 2)
                break;
        }
        if (found != 0)
            return m_secondAvailableDPOut;
    }
    DoThrow<ZelRunTimeException>("Could not find a DP %s Adapter.", type == kDpIn ? "IN" : "OUT");
}

TEST_STATUS DPTunnelingRouter::clearAvailableDPAdapter(std::uint8_t adapterNumber)
{
    HALClearAndAckRxRing();
    // Adapter numbers start at 1 and the list at 0, so adapter 5 is entry 4. Number 0 wraps to a
    // huge unsigned index, which at() rejects. The dynamic_cast gives null for an empty slot as
    // well as for an adapter of another kind, and both end in the exception below.
    auto* entry = dynamic_cast<DPTunnelingAdapter*>(m_adapters.at(adapterNumber - 1u).get());
    if (entry == nullptr)
        DoThrow<ZelRunTimeException>("Unable to find DP adapter object.");
    TEST_STATUS status = TEST_STATUS_PASS;
    if (entry->isDPAdapterPlugged()) {
        Log().Info("!!!");
        Log().Info("No Unplug event received for adapter %u", unsigned(adapterNumber));
        Log().Info("!!!");
        status = TEST_STATUS_FAIL;
    } else {
        Log().Info("!!!");
        Log().Info("Unplug event received for adapter %u", unsigned(adapterNumber));
        Log().Info("!!!");
    }
    FlushOutput(true);
    // The number is dropped whatever the plug check returned, so a caller that gets
    // TEST_STATUS_FAIL can no longer find the adapter in these fields.
    auto forget = [adapterNumber](std::uint8_t& first, std::uint8_t& second) {
        if (first == adapterNumber)
            first = 0;
        else if (second == adapterNumber)
            second = 0;
    };
    if (entry->m_adapterType == kDpIn)
        forget(m_availableDPIn, m_secondAvailableDPIn);
    else if (entry->m_adapterType == kDpOut)
        forget(m_availableDPOut, m_secondAvailableDPOut);
    return status;
}

// Separates two kinds of failure: no command dword in the answer throws, while a nonzero status
// only logs a warning and returns false, letting the search move on to the next adapter.
bool DPTunnelingRouter::runQueryDPResourceOperation(std::uint8_t adapterNumber)
{
    const char* route = m_routeString.get();
    Log().Info("");
    Log().Info("Running Query DP Resource operation for %s adapter %u", route, unsigned(adapterNumber));
    FlushOutput(true);
    CRouterAccess access{RouteString(route)};
    const AccessCommand result = access.QueryDPResourceAvailability(adapterNumber, sv_wrapper(route), 0, ALLOW_FAIL_NONE);
    if (!result.m_hasCommand)
        DoThrow<ZelRunTimeException>("Query DP Resource Availability Operation Failed.");
    // The mask keeps six bits, so the status ranges from 0 to 63; a command dword of 0x02000000
    // gives status 2.
    const auto status = static_cast<int>((result.m_command & kOperationStatusMask) >> kOperationStatusShift);
    Log().Info("Query DP Resource Availability for adapter %u = %d\n", unsigned(adapterNumber), status);
    if (status != 0) {
        Log().Warning("Query DP Resource not found for adapter %u or there is no resource available, topology ID [%s] ",
                      unsigned(adapterNumber), route);
        return false;
    }
    FlushOutput(true);
    return true;
}

// Parameter dwords are appended to out, which is not emptied first and stays untouched when the
// operation fails. A null out runs the operation for its status alone.
TEST_STATUS DPTunnelingRouter::runBufferAllocationOperation(std::vector<std::uint32_t>* out)
{
    Log().Info("");
    Log().Info("Running buffer allocation operation for %s", m_routeString.get());
    FlushOutput(true);
    CRouterAccess access{RouteString(m_routeString.get())};
    CRouterAccess::OperationData data{};
    const AccessCommand result = access.BufferAllocationRequest(data, m_routeString, 0, 0, ALLOW_FAIL_NONE);
    if (!result.m_hasCommand || !result.m_hasMetadata || (result.m_command & kOperationStatusMask) != 0) {
        Log().Warning("Buffer allocation operation failed, router: %s", m_routeString.get());
        FlushOutput(true);
        return TEST_STATUS_ERROR;
    }
    if (out != nullptr) {
        // The count comes from the router's answer and can be as high as 255, so the index into
        // data is left to at() to check.
        const std::uint32_t count = result.m_metadata & kParameterCountMask;
        for (std::uint32_t i = 0; i < count; ++i)
            out->push_back(data.at(i));
    }
    return TEST_STATUS_PASS;
}

// Returns the sum of the two DP minimums and keeps each in its member. If the operation fails, the
// list stays empty and the sum is made of the values already stored, which are 0 on a first call.
std::uint32_t DPTunnelingRouter::getDPCredits()
{
    std::vector<std::uint32_t> parameters;
    runBufferAllocationOperation(&parameters);
    for (const std::uint32_t parameter : parameters) {
        // For example, 0x00030002 has id 2 and value 3, and 0x000E0003 has id 3 and value 14,
        // giving a total of 17. If an id appears twice, the later dword wins.
        const std::uint32_t id = parameter & kDPTunnelingRouterParameterIdMask;
        const std::uint32_t value = parameter >> kDPTunnelingRouterParameterValueShift;
        if (id == kBaMinDpAuxId) {
            m_baMinDPAux = value;
            Log().Info("Router %s has m_baMinDPAux = %u", m_routeString.get(), m_baMinDPAux);
        } else if (id == kBaMinDpMainId) {
            m_baMinDPMain = value;
            Log().Info("Router %s has m_baMinDPMain = %u", m_routeString.get(), m_baMinDPMain);
        } else {
            // Other parameter ids are skipped without a log line, so there is nothing to flush for
            // them.
            continue;
        }
        FlushOutput(true);
    }
    return m_baMinDPAux + m_baMinDPMain;
}
