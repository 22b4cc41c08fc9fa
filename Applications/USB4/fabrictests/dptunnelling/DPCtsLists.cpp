// The DP compliance test numbers the CTS and HDCP procedures show the
// operator, one constant table per list. A row names a run of numbers that
// differ in their last part (first to last, in order) or a single number.
#include "fabrictests/dptunnelling/DPCtsLists.h"

#include "fabrictests/dptunnelling/DPTunneling.h"

#include <cstdio>
#include <span>
#include <string>

namespace {

struct CtsRun
{
    const char* prefix;
    int first;
    int last;
    const char* suffix = "";
    int digits = 1; // the HDCP numbers have two
};

using Runs = std::span<const CtsRun>;

constexpr CtsRun kSourceDeviceServicesDPIN[] = {
    {"#4.2.1.", 1, 1}, {"#4.2.2.", 1, 2}, {"#4.2.2.", 4, 5}, {"#4.2.2.", 8, 8}, {"#4.2.2.", 10, 10}};
constexpr CtsRun kSourceDeviceServicesDPINTunnelOnly[] = {{"#4.2.1.", 1, 5}, {"#4.2.2.", 1, 2}, {"#4.2.2.", 4, 5},
                                                          {"#4.2.2.", 7, 8}, {"#4.2.2.", 10, 10}};
constexpr CtsRun kSourceDeviceServicesDPOUT[] = {
    {"#4.2.1.", 1, 5}, {"#4.2.2.", 1, 2}, {"#4.2.2.", 8, 8}, {"#4.2.2.", 10, 12}};
constexpr CtsRun kSourceLinkServicesDPIN[] = {{"#4.3.1.", 1, 1},  {"#4.3.1.", 4, 11}, {"#4.3.1.", 14, 14},
                                              {"#4.3.1.", 17, 23}, {"#4.3.2.", 1, 3}, {"#4.3.3.", 1, 2}};
constexpr CtsRun kSourceLinkServicesDPINTunnelOnly[] = {
    {"#4.3.1.", 1, 4}, {"#4.3.1.", 7, 24}, {"#4.3.2.", 1, 4}, {"#4.3.3.", 1, 2}};
constexpr CtsRun kSourceLinkServicesDPOUT[] = {
    {"#4.3.1.", 1, 1}, {"#4.3.1.", 3, 14}, {"#4.3.1.", 16, 24}, {"#4.3.2.", 1, 3}, {"#4.3.3.", 1, 2}};
constexpr CtsRun kSourceIsochronousDPIN[] = {
    {"#4.4.1.", 1, 6}, {"#4.4.2.", 1, 2}, {"#4.4.4.", 3, 3}, {"#4.4.4.", 5, 5}};
constexpr CtsRun kSourceIsochronousDPINTunnelOnly[] = {{"#4.4.1.", 1, 6}, {"#4.4.2.", 1, 2}, {"#4.4.4.", 1, 6}};
// The fourth to sixth numbers of this list are shown without their "#".
constexpr CtsRun kSourceIsochronousDPOUT[] = {{"#4.4.1.", 1, 3}, {"4.4.1.", 4, 6}, {"#4.4.2.", 1, 2},
                                              {"#4.4.4.", 3, 3}, {"#4.4.4.", 5, 6}};
constexpr CtsRun kSourceFEC[] = {{"#4.5.1.", 1, 1}};
constexpr CtsRun kSourceFECDPINTunnelOnly[] = {{"#4.5.1.", 1, 2}};
constexpr CtsRun kSourceDSCDPIN[] = {{"#4.6.1.", 3, 3, " with format 2k@120Hz, Reduced Blanking 2 (rb2)"},
                                     {"#4.6.1.", 3, 3, " with format 5k@30Hz, Reduced Blanking 1 (rb1)"},
                                     {"#4.6.1.", 7, 7, " with format 2k@30Hz, CTA"}};
constexpr CtsRun kSourceDSCDPINTunnelOnly[] = {{"#4.6.1.", 1, 2},
                                               {"#4.6.1.", 3, 3, " with format 2k@120Hz, Reduced Blanking 2 (rb2)"},
                                               {"#4.6.1.", 3, 3, " with format 5k@30Hz, Reduced Blanking 1 (rb1)"},
                                               {"#4.6.1.", 4, 6},
                                               {"#4.6.1.", 7, 7, " with format 2k@30Hz, CTA"},
                                               {"#4.6.1.", 8, 9}};
constexpr CtsRun kSourceDSCDPOUT[] = {{"#4.6.1.", 1, 9}};
constexpr CtsRun kSourceLTTPRDPIN[] = {{"#4.9.1.", 1, 5},   {"#4.9.1.", 7, 7},   {"#4.9.1.", 11, 12},
                                       {"#4.9.1.", 15, 15}, {"#4.9.1.", 18, 19}, {"#4.9.1.", 21, 21}};
constexpr CtsRun kSourceLTTPRDPINTunnelOnly[] = {{"#4.9.1.", 1, 5},   {"#4.9.1.", 7, 8},   {"#4.9.1.", 11, 12},
                                                 {"#4.9.1.", 15, 15}, {"#4.9.1.", 18, 19}, {"#4.9.1.", 21, 21}};
constexpr CtsRun kSourceEmbeddedLTTPRDPOUT[] = {{"#4.9.1.", 1, 5}, {"#4.9.1.", 9, 21}};
constexpr CtsRun kSinkDeviceServicesDPOUT[] = {{"#5.2.1.", 10, 10}};
constexpr CtsRun kSinkDeviceServicesDPOUTTunnelOnly[] = {
    {"#5.2.1.", 10, 12}, {"#5.2.2.", 1, 3}, {"#5.2.2.", 5, 9}};
constexpr CtsRun kSinkLinkServicesDPOUT[] = {{"#5.3.1.", 1, 1}, {"#5.3.1.", 10, 13}, {"#5.3.2.", 1, 1}};
constexpr CtsRun kSinkIsochronousDPOUT[] = {
    {"#5.4.1.", 1, 8}, {"#5.4.2.", 1, 2}, {"#5.4.3.", 1, 2}, {"#5.4.4.", 1, 6}};
constexpr CtsRun kSinkFECDPOUT[] = {{"#5.5.1.", 2, 2}};
constexpr CtsRun kSinkDSCDPOUT[] = {{"#5.6.1.", 4, 6},  {"#5.6.1.", 19, 21}, {"#5.6.1.", 24, 26},
                                    {"#5.6.2.", 2, 3},  {"#5.6.2.", 6, 10}};
constexpr CtsRun kSinkDSCDPOUTTunnelOnly[] = {{"#5.6.1.", 1, 26}, {"#5.6.2.", 1, 16}, {"#5.6.3.", 1, 6}};
constexpr CtsRun kSinkEmbeddedLTTPRDPOUT[] = {{"#5.9.1.", 4, 6}, {"#5.9.1.", 13, 15}};
constexpr CtsRun kSinkEmbeddedLTTPRDPOUTTunnelOnly[] = {{"#5.9.1.", 1, 15}};
constexpr CtsRun kLTTPRDPIN[] = {{"#7.1.", 1, 12}, {"#7.2.", 1, 1}};
constexpr CtsRun kLTTPRDPOUT[] = {{"#7.1.", 1, 4}, {"#7.1.", 8, 12}};
constexpr CtsRun kHDCP1AReceiver[] = {{"1A-", 1, 12, "", 2}};
constexpr CtsRun kHDCP1BRepeater[] = {{"1B-", 1, 10, "", 2}};
constexpr CtsRun kHDCP2CTransmitter[] = {{"2C-", 1, 5, "", 2}};

DPTunneling::CtsList Expand(Runs runs)
{
    DPTunneling::CtsList list;
    for (const CtsRun& run : runs)
        for (int number = run.first; number <= run.last; ++number) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%0*d", run.digits, number);
            list.emplace_back((std::string(run.prefix) + digits + run.suffix).c_str());
        }
    return list;
}

} // namespace

void BuildCtsLists(DPTunneling& fixture)
{
    struct Target
    {
        DPTunneling::CtsList DPTunneling::*list;
        Runs runs;
    };
    const Target targets[] = {
        {&DPTunneling::m_ctsSourceDeviceServicesDPIN, kSourceDeviceServicesDPIN},
        {&DPTunneling::m_ctsSourceDeviceServicesDPINTunnelOnly, kSourceDeviceServicesDPINTunnelOnly},
        {&DPTunneling::m_ctsSourceDeviceServicesDPOUT, kSourceDeviceServicesDPOUT},
        {&DPTunneling::m_ctsSourceLinkServicesDPIN, kSourceLinkServicesDPIN},
        {&DPTunneling::m_ctsSourceLinkServicesDPINTunnelOnly, kSourceLinkServicesDPINTunnelOnly},
        {&DPTunneling::m_ctsSourceLinkServicesDPOUT, kSourceLinkServicesDPOUT},
        {&DPTunneling::m_ctsSourceIsochronousDPIN, kSourceIsochronousDPIN},
        {&DPTunneling::m_ctsSourceIsochronousDPINTunnelOnly, kSourceIsochronousDPINTunnelOnly},
        {&DPTunneling::m_ctsSourceIsochronousDPOUT, kSourceIsochronousDPOUT},
        {&DPTunneling::m_ctsSourceFECDPIN, kSourceFEC},
        {&DPTunneling::m_ctsSourceFECDPINTunnelOnly, kSourceFECDPINTunnelOnly},
        {&DPTunneling::m_ctsSourceFECDPOUT, kSourceFEC},
        {&DPTunneling::m_ctsSourceDSCDPIN, kSourceDSCDPIN},
        {&DPTunneling::m_ctsSourceDSCDPINTunnelOnly, kSourceDSCDPINTunnelOnly},
        {&DPTunneling::m_ctsSourceDSCDPOUT, kSourceDSCDPOUT},
        {&DPTunneling::m_ctsSourceLTTPRDPIN, kSourceLTTPRDPIN},
        {&DPTunneling::m_ctsSourceLTTPRDPINTunnelOnly, kSourceLTTPRDPINTunnelOnly},
        {&DPTunneling::m_ctsSourceEmbeddedLTTPRDPOUT, kSourceEmbeddedLTTPRDPOUT},
        {&DPTunneling::m_ctsSinkDeviceServicesDPOUT, kSinkDeviceServicesDPOUT},
        {&DPTunneling::m_ctsSinkDeviceServicesDPOUTTunnelOnly, kSinkDeviceServicesDPOUTTunnelOnly},
        {&DPTunneling::m_ctsSinkLinkServicesDPOUT, kSinkLinkServicesDPOUT},
        {&DPTunneling::m_ctsSinkLinkServicesDPOUTTunnelOnly, kSinkLinkServicesDPOUT},
        {&DPTunneling::m_ctsSinkIsochronousDPOUT, kSinkIsochronousDPOUT},
        {&DPTunneling::m_ctsSinkIsochronousDPOUTTunnelOnly, kSinkIsochronousDPOUT},
        {&DPTunneling::m_ctsSinkFECDPOUT, kSinkFECDPOUT},
        {&DPTunneling::m_ctsSinkFECDPOUTTunnelOnly, kSinkFECDPOUT},
        {&DPTunneling::m_ctsSinkDSCDPOUT, kSinkDSCDPOUT},
        {&DPTunneling::m_ctsSinkDSCDPOUTTunnelOnly, kSinkDSCDPOUTTunnelOnly},
        {&DPTunneling::m_ctsSinkEmbeddedLTTPRDPOUT, kSinkEmbeddedLTTPRDPOUT},
        {&DPTunneling::m_ctsSinkEmbeddedLTTPRDPOUTTunnelOnly, kSinkEmbeddedLTTPRDPOUTTunnelOnly},
        {&DPTunneling::m_ctsLTTPRDPIN, kLTTPRDPIN},
        {&DPTunneling::m_ctsLTTPRDPOUT, kLTTPRDPOUT},
        {&DPTunneling::m_ctsHDCP1AReceiver, kHDCP1AReceiver},
        {&DPTunneling::m_ctsHDCP1BRepeater, kHDCP1BRepeater},
        {&DPTunneling::m_ctsHDCP2CTransmitter, kHDCP2CTransmitter},
    };
    for (const Target& target : targets)
        fixture.*target.list = Expand(target.runs);
}
