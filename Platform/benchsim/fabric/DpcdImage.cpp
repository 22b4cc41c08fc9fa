#include "benchsim/fabric/DpcdImage.h"

#include <cstdio>
#include <stdexcept>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/DpPort.h"
#include "benchsim/fabric/DpRegisters.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/RouterRegisters.h"

namespace fabric {

using namespace regs;
using fields::Get;

const FaultSwitch kDpcdAdapterInfoWrong{
    "router.dp.dpcd.adapter_info_wrong",
    "DP_IN_ADAPTER_INFO (DPCD 0xE000E) names the next adapter: TD 10.007 fails 10.4.4.6.1"};
const FaultSwitch kDpcdTunnelingSupportClear{
    "router.dp.dpcd.tunneling_support_clear",
    "DP_Tunneling_Support (DPCD 0xE000D bit 0) reads 0: TD 10.007 fails 10.7.1.2"};
const FaultSwitch kDpcdDriverBwMismatch{
    "router.dp.dpcd.driver_bw_mismatch",
    "USB4_Driver_BW_Allocation_Mode_Support (DPCD 0xE0020 bit 7) is the inverse of CMMS: TD 10.007 fails 10.7.1.3"};
const FaultSwitch kDpcdCl1ExitTimeLost{
    "router.dp.dpcd.cl1_exit_time_lost",
    "USB4_CL1Exit_time (DPCD 0xE002A) reads 0 whatever IN_ADP_DP_CS_13 holds: TD 10.007 fails its ALPM check on a DP "
    "IN adapter that supports ALPM (10.4.4.6.1)"};

namespace {

// DP_TUNNELING_MAX_LINK_RATE by NRD Max Link Rate; DP_TUNNELING_MAX_LANE_COUNT by NRD Max Lane Count.
constexpr std::uint8_t kMaxLinkRates[] = {0x06, 0x0A, 0x14, 0x1E};
constexpr std::uint8_t kMaxLaneCounts[] = {1, 2, 4};
constexpr unsigned kBytesPerLine = 16;

std::uint8_t Bit(std::uint32_t word, std::uint32_t mask, unsigned to) { return (word & mask) ? (1u << to) : 0; }

std::uint8_t FieldByte(std::uint32_t word, std::uint32_t mask) { return static_cast<std::uint8_t>(Get(word, mask)); }

} // namespace

DpcdImage TunnelDpcd(const DpPort& dpIn, Clock::time_point now)
{
    DpcdImage image{};
    const auto at = [&image](std::uint32_t address) -> std::uint8_t& { return image[address - kDpcdTunnelFirst]; };
    for (std::size_t i = 0; i < std::size(model::kDpcdOui); ++i)
        image[i] = model::kDpcdOui[i];
    for (std::size_t i = 0; i < std::size(model::kDpcdDeviceId); ++i)
        at(0xE0003 + static_cast<std::uint32_t>(i)) = static_cast<std::uint8_t>(model::kDpcdDeviceId[i]);
    at(0xE0009) = model::kDpcdHardwareRevision;
    at(0xE000A) = model::kDpcdFirmwareMajor;
    at(0xE000B) = model::kDpcdFirmwareMinor;
    const std::uint16_t cap = dpIn.capability();
    const std::uint32_t common = dpIn.read(cap + DP_COMMON_CAP, 0, now);
    const std::uint32_t cs2 = dpIn.reg(ADP_DP_CS_2);
    at(0xE000D) = static_cast<std::uint8_t>((dpIn.fault(kDpcdTunnelingSupportClear) ? 0 : 1) |
                                            Bit(common, DP_CAP_PANEL_REPLAY, 6) |
                                            Bit(dpIn.localCap(), DP_CAP_BW_ALLOCATION, 7));
    at(0xE000E) = static_cast<std::uint8_t>(dpIn.adapter().number() + (dpIn.fault(kDpcdAdapterInfoWrong) ? 1 : 0));
    at(0xE000F) = FieldByte(cs2, ADP_DP_CS_2_CM_ID_MASK);
    const Router& router = dpIn.adapter().router();
    const std::uint32_t low = router.stored(ROUTER_CS_2);
    const std::uint32_t high = router.stored(ROUTER_CS_3);
    for (unsigned level = 0; level < 4; ++level)
        at(0xE001B + level) = static_cast<std::uint8_t>((low >> (8 * level)) & 0x3F);
    at(0xE001F) = static_cast<std::uint8_t>(high & 0x3F);
    const bool cmms = (cs2 & ADP_DP_CS_2_CMMS) != 0;
    at(0xE0020) = (cmms != dpIn.fault(kDpcdDriverBwMismatch)) ? 0x80 : 0;
    at(0xE0021) = FieldByte(cs2, ADP_DP_CS_2_GROUP_ID_MASK);
    at(0xE0022) = FieldByte(cs2, ADP_DP_CS_2_GR_MASK);
    at(0xE0023) = FieldByte(cs2, ADP_DP_CS_2_ESTIMATED_BW_MASK);
    at(0xE0024) = FieldByte(dpIn.reg(DP_STATUS), DP_STATUS_ALLOCATED_BW_MASK);
    const std::uint32_t rate = Get(cs2, ADP_DP_CS_2_NRD_MLR_MASK);
    const std::uint32_t lanes = Get(cs2, ADP_DP_CS_2_NRD_MLC_MASK);
    at(0xE0028) = rate < std::size(kMaxLinkRates) ? kMaxLinkRates[rate] : 0;
    at(0xE0029) = lanes < std::size(kMaxLaneCounts) ? kMaxLaneCounts[lanes] : 0;
    if (dpIn.adapter().router().version() >= 2)
        at(0xE002A) =
            dpIn.fault(kDpcdCl1ExitTimeLost) ? 0 : FieldByte(dpIn.reg(ADP_DP_CS_13), ADP_DP_CS_13_CL1_EXIT_TIME_MASK);
    at(0xE002B) = Bit(common, DP_CAP_UHBR10, 0);
    at(0xE002C) = static_cast<std::uint8_t>(Bit(common, DP_CAP_UHBR10, 0) | Bit(common, DP_CAP_UHBR20, 1) |
                                            Bit(common, DP_CAP_UHBR13_5, 2));
    return image;
}

std::string DpcdDumpText(const DpcdImage& image, std::string_view format)
{
    std::string text;
    char line[64];
    if (format == "hex") {
        std::snprintf(line, sizeof line, "0x%08X:\n", kDpcdTunnelFirst);
        text += line;
        for (std::size_t i = 0; i < image.size(); ++i) {
            std::snprintf(line, sizeof line, "%02X%c", image[i], (i + 1) % kBytesPerLine == 0 ? '\n' : ' ');
            text += line;
        }
    } else if (format == "txt") {
        text += "auxr 0 e0000 144\n";
        for (std::size_t i = 0; i < image.size(); ++i) {
            std::snprintf(line, sizeof line, "[0x%05X] 0x%02X\n", kDpcdTunnelFirst + static_cast<unsigned>(i),
                          image[i]);
            text += line;
        }
    } else if (format == "csv") {
        text += "Address,Data\n";
        for (std::size_t i = 0; i < image.size(); i += kBytesPerLine) {
            text += std::to_string(kDpcdTunnelFirst + i);
            for (std::size_t j = i; j < i + kBytesPerLine; ++j)
                text += "," + std::to_string(image[j]);
            text += "\n";
        }
    } else {
        throw std::invalid_argument("a DPCD dump is \"hex\", \"txt\" or \"csv\", not \"" + std::string(format) + "\"");
    }
    return text;
}

} // namespace fabric
