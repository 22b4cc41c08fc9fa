// TD 10.004 and TD 10.012: single and multiple MST streams reach the
// monitors through the tunnel in five link and display configurations; with
// MST cleared in its remote capabilities the DP IN adapter asks no MST mode.
#include "fabrictests/dptunnelling/DPTestFrame.h"
#include "fabrictests/dptunnelling/DPTunnelingTests.h"

namespace {

struct MstPart
{
    const char* letter;
    const char* link;
    const char* displays;
};
constexpr MstPart kMstParts[] = {
    {"a", "HBR2 x 4 Lanes", "Two FHD (1080p)"},
    {"b", "HBR3 x 4 Lanes", "Two 4K 8 pbc"},
    {"c", "HBR2 x 2 Lanes", "One FHD (1080p)"},
    {"d", "RBR x 4 Lanes", "One FHD (1080p)"},
    {"e", "HBR3 x 1 Lanes", "One FHD (1080p)"},
};

void RunMstParts(DPTunneling& fixture, bool dpIn)
{
    for (const MstPart& part : kMstParts)
        fixture.verifyMST(part.letter, part.link, part.displays, dpIn);
}

} // namespace

extern "C" bool TD_10_004_DPInAdapterMST_TD_DP_IN_4_Test(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.004 DP IN Adapter DP MST TD_DP IN_4 Test", "TD 10.004",
                     [](DPTunneling& fixture, SETUP_TYPE) {
                         DPPromptConnectReferenceSink();
                         testInit(0);
                         fixture.initAnalyzer();
                         fixture.applyRecordingOptions(AuxOnly);
                         fixture.initTest(false);
                         RunMstParts(fixture, true);
                         fixture.verifyDisableMST("TD 10.004");
                     });
}

extern "C" bool TD_10_012_DPOutAdapterMST_TD_DP_OUT_4_Test(std::uint64_t setupType)
{
    return RunDPTest(setupType, "TD 10.012 DP OUT Adapter MST TD_DP OUT_4 Test", "", [](DPTunneling& fixture, SETUP_TYPE) {
        DPPromptConnectReferenceSink();
        testInit(0);
        fixture.initTest(false);
        RunMstParts(fixture, false);
    });
}
