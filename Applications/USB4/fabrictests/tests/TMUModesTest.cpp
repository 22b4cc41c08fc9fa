// Switching the TMU of a link between modes by mode value, judged by the TMU
// registers of the routers the switch leaves behind.
//
//   [Host] 0 0 0 0 0 0 0         (version 2)
//     1 |
//   [DFP router] 0 0 0 0 0 0 1   (version 2)
//     3 |
//   [UFP router] 0 0 0 0 0 3 1   (version 2, or 1 where a test says so)
#include "PathBench.h"

#include "fabrictests/procedures/TMUModes.h"
#include "fabricsvc/cm/ConnectionManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using CM = ConnectionManager;

constexpr std::uint16_t kRouterTmuDword0 = 0x40; // the bench's router TMU capability
constexpr std::uint32_t kTimeDisruption = 1u << 27;

BenchBuilder TmuBench(unsigned ufpVersion)
{
    BenchBuilder builder;
    builder.host().version(2).device(0, 1).version(2).device(1, 3).version(ufpVersion);
    return builder;
}

class TmuModes : public PathBenchTest
{
protected:
    void Init(unsigned ufpVersion = 2, char const* fault = nullptr)
    {
        BenchBuilder builder = TmuBench(ufpVersion);
        if (fault != nullptr)
            builder.fault(fault);
        InitOn(builder);
    }

    bool Disrupted(fabric::Route const& router)
    {
        return (TheFabric().peek(router, fabric::Space::Router, 0, kRouterTmuDword0).value_or(0) & kTimeDisruption) != 0;
    }

    bool NoDisruptionLeft() { return !Disrupted({}) && !Disrupted({1}) && !Disrupted({1, 3}); }

    void Switch(SETUP_TYPE type, ESupportedTMUModes mode) { setTMUMode(type, kRutText, kFarText, mode); }

    // The link's state as the registers give it.
    struct State
    {
        std::uint16_t dfpInterval, ufpInterval, hostInterval;
        bool dfpPortUni, ufpUpstreamUni, enhanced;
    };
    State Read()
    {
        return {CM::getTSPacketInterval(kRutText),
                CM::getTSPacketInterval(kFarText),
                CM::getTSPacketInterval(kHostText),
                CM::getEnableUniDirectionalMode(kRutText, 3),
                CM::getEnableUniDirectionalMode(kFarText, 1),
                CM::getEnableEnhancedUniDirectionalMode(kRutText, 3)};
    }
};

TEST(TmuModeTexts, ByValueWithUnknownBeyond)
{
    EXPECT_EQ(getTMUModeStr(TMU_MODE_OFF), CSafeString("Off"));
    EXPECT_EQ(getTMUModeStr(TMU_MODE_LOWRES), CSafeString("LowRes"));
    EXPECT_EQ(getTMUModeStr(TMU_MODE_HIFI_UNI), CSafeString("HiFi-Uni"));
    EXPECT_EQ(getTMUModeStr(TMU_MODE_HIFI_BI), CSafeString("HiFi-Bi"));
    EXPECT_EQ(getTMUModeStr(TMU_MODE_HIFI_ENHANCED_UNI), CSafeString("HiFi-EnhancedUni"));
    EXPECT_EQ(getTMUModeStr(ESupportedTMUModes(5)), CSafeString("Unknown"));
}

// Each switch reads the mode it starts from back from the registers.
TEST_F(TmuModes, SwitchesThroughTheModesOfAPlainSetup)
{
    Init();
    struct Step
    {
        ESupportedTMUModes mode;
        char const* line;
        std::uint16_t dfpInterval, ufpInterval;
        bool uni;
    };
    const Step steps[] = {
        {TMU_MODE_LOWRES, "Switching to TMU LowRes from Off...", 1000, 0, true},
        {TMU_MODE_HIFI_UNI, "Switching to TMU HiFi-Uni from LowRes...", 16, 0, true},
        // The DFP router's interval stays as it was.
        {TMU_MODE_HIFI_BI, "Switching to TMU HiFi-Bi from HiFi-Uni...", 16, 16, false},
        {TMU_MODE_OFF, "Switching to TMU Off from HiFi-Bi...", 16, 0, false},
    };
    for (Step const& step : steps) {
        ClearLines();
        Switch(AN_HOST_DFP1, step.mode);
        EXPECT_TRUE(Logged(step.line)) << step.line;
        const State state = Read();
        EXPECT_EQ(state.dfpInterval, step.dfpInterval) << step.line;
        EXPECT_EQ(state.ufpInterval, step.ufpInterval) << step.line;
        EXPECT_EQ(state.dfpPortUni, step.uni) << step.line;
        EXPECT_EQ(state.ufpUpstreamUni, step.uni) << step.line;
        EXPECT_EQ(state.hostInterval, 0) << "set-up 0 leaves the host router alone";
        EXPECT_TRUE(NoDisruptionLeft()) << step.line;
    }
}

TEST_F(TmuModes, AHubDfpSetupSwitchesTheHostLinkToo)
{
    Init();
    Switch(AN_HUB_DFP1, TMU_MODE_LOWRES);
    EXPECT_EQ(Read().hostInterval, 1000);
    EXPECT_TRUE(CM::getEnableUniDirectionalMode(kHostText, 1));
    EXPECT_TRUE(CM::getEnableUniDirectionalMode(kRutText, 1));
    Switch(AN_HUB_DFP1, TMU_MODE_HIFI_BI);
    EXPECT_EQ(Read().dfpInterval, 16) << "the DFP router takes the host link's interval";
    EXPECT_FALSE(CM::getEnableUniDirectionalMode(kHostText, 1));
    Switch(AN_HUB_DFP1, TMU_MODE_OFF);
    EXPECT_EQ(Read().ufpInterval, 0);
    EXPECT_EQ(Read().dfpInterval, 0);
    EXPECT_TRUE(NoDisruptionLeft());
}

TEST_F(TmuModes, EnhancedModeOnAndOffAgain)
{
    Init();
    Switch(AN_HOST_DFP1, TMU_MODE_HIFI_ENHANCED_UNI);
    EXPECT_TRUE(Read().enhanced);
    EXPECT_TRUE(CM::getEnableEnhancedUniDirectionalMode(kFarText, 1));
    ClearLines();
    EXPECT_EQ(ThrownBy([&] { Switch(AN_HOST_DFP1, TMU_MODE_LOWRES); }),
              "Switching from HiFi-EnhancedUni TMU Mode to LowRes TMU Mode is not supported by the USB4 Spec.");
    EXPECT_FALSE(Logged("Begin Time Disruption Event."));
    Switch(AN_HOST_DFP1, TMU_MODE_OFF);
    EXPECT_FALSE(Read().enhanced);
    EXPECT_TRUE(NoDisruptionLeft());
}

TEST_F(TmuModes, RefusalsWriteNothing)
{
    Init(1);
    EXPECT_EQ(ThrownBy([&] { Switch(AN_HOST_DFP1, TMU_MODE_HIFI_ENHANCED_UNI); }),
              "Attempted to set TMU Enhanced Uni-Directional Mode on UFP Router, which supports USB4 Ver. 1.0. Minimum "
              "USB4 Ver. 2.0 Required.");
    Switch(AN_HOST_DFP1, TMU_MODE_HIFI_UNI);
    ClearLines();
    EXPECT_EQ(ThrownBy([&] { Switch(AN_HOST_DFP1, ESupportedTMUModes(7)); }), "Unknown TMU Mode: 7");
    EXPECT_TRUE(NoDisruptionLeft()) << "an unknown mode is refused before time disruption is set";
    EXPECT_FALSE(Logged("Switching to TMU"));
    EXPECT_EQ(Read().dfpInterval, 16);
}

TEST_F(TmuModes, TimePostingTakenAtOnceOnAConformingRouter)
{
    Init();
    setLocalTimeOnTMURouter(kFarText);
    EXPECT_TRUE(Logged("Performing Initial Time Posting on 0 0 0 0 0 3 1..."));
    EXPECT_TRUE(Logged("1: Post Time = 0"));
    EXPECT_FALSE(Logged("did not set Post Time to 0"));
    EXPECT_TRUE(NoDisruptionLeft());
    // The router runs on from the host's time.
    const double host = CM::getLocalTime(kHostText), far = CM::getLocalTime(kFarText);
    EXPECT_LT(std::abs(host - far) / 65536.0, 2e9);
}

TEST_F(TmuModes, APostTimeNeverClearedIsAWarning)
{
    Init(2, "router.tmu.post_time_not_cleared");
    setLocalTimeOnTMURouter(kFarText);
    bool warned = false;
    for (PathBenchLine const& line : Lines())
        if (line.text.find("Router at 0 0 0 0 0 3 1 did not set Post Time to 0 in 1 attempts") != std::string::npos)
            warned = line.status == TEST_STATUS_WARNING;
    EXPECT_TRUE(warned);
    EXPECT_TRUE(NoDisruptionLeft());
    // Switching on from off posts the time first; the warning does not stop it.
    ClearLines();
    Switch(AN_HOST_DFP1, TMU_MODE_HIFI_BI);
    EXPECT_TRUE(Logged("did not set Post Time to 0"));
    EXPECT_EQ(Read().ufpInterval, 16);
}

} // namespace
