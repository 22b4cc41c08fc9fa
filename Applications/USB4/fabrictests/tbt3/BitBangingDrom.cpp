// The TBT3 DROM through the bit-banged flash: read word by word from the
// DROM's flash address, printed, and asked for adapter entries.
#include "fabrictests/tbt3/BitBanging.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include <algorithm>

namespace {

template <typename Entry>
bool HasAdapter(const std::vector<Entry>& entries, unsigned char adapter)
{
    return std::any_of(entries.begin(), entries.end(),
                       [adapter](const Entry& entry) { return entry.header.number == adapter; });
}

} // namespace

void CBitBanging::readDROM()
{
    ZelLogger& log = *CAppState::Log();
    ReadTbt3Drom([this](std::uint16_t address) { return readFlashMemory(address); }, m_dromAddress, m_drom,
                 [&log](const std::string& step) {
                     log.Info("%s", step.c_str());
                     FlushOutput(true);
                 });
}

void CBitBanging::printDROM() const
{
    ZelLogger& log = *CAppState::Log();
    log.Info("DROM as read using the Bit Banging mechanism:");
    log.Info("");
    log.Info("TBT3 Identification Section:");
    log.Info("\tUUID: 0x%016llX", static_cast<unsigned long long>(m_drom.uuid));
    log.Info("");
    log.Info("TBT3 Header Section:");
    log.Info("\tVersion: 0x%x", unsigned(m_drom.version));
    log.Info("\tLength: %u bytes", unsigned(m_drom.length));
    log.Info("\tTBT3-Vendor ID: 0x%x", unsigned(m_drom.vendorId));
    log.Info("\tTBT3-Model ID: 0x%x", unsigned(m_drom.modelId));
    log.Info("\tTBT3-Model Revision: 0x%x", unsigned(m_drom.modelRevision));
    log.Info("\tTBT3-NVM Revision: 0x%x", unsigned(m_drom.nvmRevision));
    unsigned n = 0;
    for (const DROMUnusedAdapterEntry& entry : m_drom.unused) {
        log.Info("Unused Adapter Entry %u", ++n);
        log.Info("\tAdapter Number: %u", unsigned(entry.header.number));
        log.Info("");
    }
    n = 0;
    for (const DROMDPAdapterEntry& entry : m_drom.dp) {
        log.Info("DP Adapter Entry %u", ++n);
        log.Info("\tAdapter Number: %u", unsigned(entry.header.number));
        log.Info("\tPreferred Lane Adapter (PA): %u", unsigned(entry.preferredLane));
        log.Info("\tPreference Valid (PV): %u", entry.preferenceValid ? 1u : 0u);
        log.Info("");
    }
    n = 0;
    for (const TBT3LaneAdapterEntry& entry : m_drom.lanes) {
        log.Info("TBT3-Lane Adapter Entry %u", ++n);
        log.Info("\tAdapter Number: %u", unsigned(entry.header.number));
        log.Info("\tLane 1 Adapter (L1A): %u", entry.lane1Adapter ? 1u : 0u);
        log.Info("\tDual-Lane Link Capable (DLC): %u", entry.dualLaneCapable ? 1u : 0u);
        log.Info("\tSec Adapter Num: %u", unsigned(entry.secondaryAdapter));
        log.Info("");
    }
    const TBT3PCIeUpstreamAdapterEntry& up = m_drom.pcieUpstream;
    if (up.header.number != 0) {
        log.Info("");
        log.Info("TBT3-PCIe Upstream Adapter Entry");
        log.Info("\tAdapter Number: %u", unsigned(up.header.number));
        log.Info("\tFunction Number (FN): %u", unsigned(up.function.functionNumber));
        log.Info("\tDevice Number: 0x%x", up.function.deviceNumber());
    }
    n = 0;
    for (const TBT3PCIeDownstreamAdapterEntry& entry : m_drom.pcieDownstream) {
        log.Info("TBT3-PCIe Downstream Adapter Entry %u", ++n);
        log.Info("\tAdapter Number: %u", unsigned(entry.header.number));
        log.Info("\tFunction Number (FN): %u", unsigned(entry.function.functionNumber));
        log.Info("\tDevice Number: 0x%x", entry.function.deviceNumber());
        log.Info("");
    }
}

bool CBitBanging::isLaneAdapterInDROM(unsigned char adapter) const { return HasAdapter(m_drom.lanes, adapter); }

bool CBitBanging::isPCIeUpAdapterInDROM(unsigned char adapter) const
{
    return m_drom.pcieUpstream.header.number == adapter;
}

bool CBitBanging::isPCIeDownAdapterInDROM(unsigned char adapter) const
{
    return HasAdapter(m_drom.pcieDownstream, adapter);
}
