// DP rates, lane counts and bandwidths, and the display texts of register
// field values.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPLog.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace {

struct RateRow
{
    const char* name;
    double gbpsPerLane;
};
// Indexed directly by DPLinkRate, so the rows must stay in the order of the enumerators. The array
// size also serves as the bounds check in the functions that read it.
constexpr std::array<RateRow, 7> kRates = {{{"RBR (1.62 GHz)", 1.62},
                                            {"HBR (2.7 GHz)", 2.7},
                                            {"HBR2 (5.4 GHz)", 5.4},
                                            {"HBR3 (8.1 GHz)", 8.1},
                                            {"UHBR 10 Gbps", 10.0},
                                            {"UHBR 13.5 Gbps", 13.5},
                                            {"UHBR 20 Gbps", 20.0}}};

struct LaneRow
{
    const char* name;
    std::uint8_t lanes;
};
// Also indexed by enumerator: the position is the code and the row gives the real number of lanes,
// so code 2 means 4 lanes.
constexpr std::array<LaneRow, 3> kLanes = {{{"1 lane", 1}, {"2 lanes", 2}, {"4 lanes", 4}}};

// Gbps per count, indexed by the Granularity value that is also written to the register.
constexpr std::array<double, 3> kGranularities = {0.25, 0.5, 1.0};

// The standard DP bandwidths, largest first, with the configuration that gives each.
struct BandwidthRow
{
    double gbps;
    DPLinkRate rate;
    DPLaneCount lanes;
};
// The falling order matters, since getActualDPBandwidth returns the first row below its limit.
// Some bandwidths can be reached in two ways but appear once: 8.64 is listed as HBR on four lanes,
// although HBR2 on two lanes gives the same figure.
constexpr std::array<BandwidthRow, 10> kStandardBandwidths = {{{25.92, HBR3, FourLanes},
                                                               {17.28, HBR2, FourLanes},
                                                               {12.96, HBR3, TwoLanes},
                                                               {8.64, HBR, FourLanes},
                                                               {6.48, HBR3, OneLane},
                                                               {5.18, RBR, FourLanes},
                                                               {4.32, HBR, TwoLanes},
                                                               {2.59, RBR, TwoLanes},
                                                               {2.16, HBR, OneLane},
                                                               {1.3, RBR, OneLane}}};

// 8b/10b coding carries 8 bits of data in 10.
constexpr double kCodingEfficiency = 0.8;

// Shared by the enumerator and the register-field overloads, so both report a bad value with the
// same text.
constexpr const char* kBadRate = "getLinkRateString(): Invalid link rate passed in.";
constexpr const char* kBadLanes = "getLaneCountString(): Invalid lane count passed in.";
constexpr std::uint8_t kLastFieldValue = 15;

// A bandwidth computed from the rates (4 x 8.1 x 0.8 is not exactly 25.92 as a double) is
// compared at the table's precision, hundredths of a Gbps.
const BandwidthRow* StandardRowOf(double gbps)
{
    // RBR on four lanes computes to 5.184 and the table holds 5.18; both become 518 and match.
    const double hundredths = std::round(gbps * 100);
    for (const BandwidthRow& row : kStandardBandwidths)
        if (std::round(row.gbps * 100) == hundredths)
            return &row;
    return nullptr;
}

// The text of a 4-bit field value: named values first, "Reserved" for the rest of 0 to 15.
CSafeString FieldText(std::uint8_t value, std::span<const char* const> names, const char* bad)
{
    // A value above 15 cannot come from a 4-bit field, so it is treated as a caller's error and
    // throws instead of being shown as reserved.
    if (value > kLastFieldValue)
        DoThrow<ZelRunTimeException>("%s", bad);
    // A null entry marks a reserved value that lies below a named one, which lets a table start or
    // continue with gaps.
    return CSafeString(value < names.size() && names[value] != nullptr ? names[value] : "Reserved");
}

} // namespace

double DPTunneling::getGranularityValue(Granularity granularity) const
{
    if (granularity >= kGranularities.size())
        DoThrow<ZelRunTimeException>("%s: Invalid Granularity passed in", "getGranularityValue");
    return kGranularities[granularity];
}

double DPTunneling::getLinkRateGbps(DPLinkRate rate) const
{
    if (rate >= kRates.size())
        DoThrow<ZelRunTimeException>("%s", kBadRate);
    return kRates[rate].gbpsPerLane;
}

std::uint8_t DPTunneling::getLaneCountInt(DPLaneCount lanes) const
{
    if (lanes >= kLanes.size())
        DoThrow<ZelRunTimeException>("%s", kBadLanes);
    return kLanes[lanes].lanes;
}

CSafeString DPTunneling::getLinkRateString(DPLinkRate rate) const
{
    if (rate >= kRates.size())
        DoThrow<ZelRunTimeException>("%s", kBadRate);
    return CSafeString(kRates[rate].name);
}

CSafeString DPTunneling::getLaneCountString(DPLaneCount lanes) const
{
    if (lanes >= kLanes.size())
        DoThrow<ZelRunTimeException>("%s", kBadLanes);
    return CSafeString(kLanes[lanes].name);
}

// Works out the data bandwidth of a rate and lane count and stores it in m_dpBandwidth. If it
// exceeds what the tunnel can carry, it drops to a standard bandwidth below that limit. HBR3 on
// four lanes gives 4 x 8.1 x 0.8 = 25.92; with a limit of 20 Gbps, 17.28 is stored instead.
// m_maxTunnelingBandwidth must be set beforehand.
void DPTunneling::calculateDPBandwidth(DPLinkRate rate, DPLaneCount lanes)
{
    // The UHBR rates count as HBR3 here.
    const double perLane = getLinkRateGbps(std::min(rate, HBR3));
    double bandwidth = getLaneCountInt(lanes) * perLane * kCodingEfficiency;
    if (bandwidth > m_maxTunnelingBandwidth)
        bandwidth = getActualDPBandwidth(m_maxTunnelingBandwidth);
    m_dpBandwidth = bandwidth;
    DPLog().Info("Max Link Rate BW: %.02f Gbps", m_dpBandwidth);
}

// Returns the largest standard bandwidth strictly below the given one, or 0.0 when no row is
// smaller, as for an input of 1 Gbps.
double DPTunneling::getActualDPBandwidth(double gbps) const
{
    for (const BandwidthRow& row : kStandardBandwidths)
        if (row.gbps < gbps)
            return row.gbps;
    return 0.0;
}

DPLinkRate DPTunneling::getBandwidthSpeed(double gbps) const
{
    const BandwidthRow* row = StandardRowOf(gbps);
    return row ? row->rate : RBR;
}

DPLaneCount DPTunneling::getBandwidthLanes(double gbps) const
{
    const BandwidthRow* row = StandardRowOf(gbps);
    return row ? row->lanes : OneLane;
}

// Takes a raw register field where the overload above takes an enumerator, so the argument's type
// decides which one runs. Here 4 to 15 read as "Reserved", while the enumerator overload has names
// for the UHBR rates.
CSafeString DPTunneling::getLinkRateString(std::uint8_t fieldValue) const
{
    static constexpr const char* kNames[] = {"RBR (1.62 GHz)", "HBR (2.7 GHz)", "HBR2 (5.4 GHz)", "HBR3 (8.1 GHz)"};
    return FieldText(fieldValue, kNames, kBadRate);
}

// Codes 3 to 15 read as "Reserved" here, whereas the enumerator overload throws for 3.
CSafeString DPTunneling::getLaneCountString(std::uint8_t fieldValue) const
{
    static constexpr const char* kNames[] = {"1 lane", "2 lanes", "4 lanes"};
    return FieldText(fieldValue, kNames, kBadLanes);
}

CSafeString DPTunneling::getProtocolAdapterVersionString(std::uint8_t fieldValue) const
{
    // The null entries make 0 to 2 read as "Reserved", and 5 to 15 do so because they lie past the
    // end of the table.
    static constexpr const char* kNames[] = {nullptr, nullptr, nullptr, "Reserved for TBT3", "Version 1.0"};
    return FieldText(fieldValue, kNames, "getProtocolAdapterVersionString(): Invalid adapter version passed in.");
}

CSafeString DPTunneling::getMaximalDPCDRevString(std::uint8_t fieldValue) const
{
    // The position is the field value, so a new revision has to be added at its own code; 4 to 15
    // currently read as "Reserved".
    static constexpr const char* kNames[] = {"DPCD r1.1", "DPCD r1.2", "DPCD r1.3", "DPCD r1.4a"};
    return FieldText(fieldValue, kNames, "getMaximalDPCDRevString(): Invalid DPCD Rev passed in.");
}
