// Switching the TMU by time-sync packet interval: the current state is read
// from the host router, the transition follows from it and the request.
//
//   [Host] 0 0 0 0 0 0 0         (version 2)
//     1 |
//   [Router under test] 0 0 0 0 0 0 1
//     3 |
//   [Compliance device] 0 0 0 0 0 3 1
#include "PathBench.h"

#include "fabrictests/procedures/TMUModes.h"
#include "fabricsvc/cm/ConnectionManager.h"

#include <gtest/gtest.h>

namespace {

using CM = ConnectionManager;

class TmuInterval : public PathBenchTest
{
protected:
    void SetUp() override
    {
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(2).device(1, 3).version(2);
        InitOn(builder);
    }

    struct Expect
    {
        bool uni;
        std::uint16_t interval;
        std::uint16_t host, rut, far; // packet intervals after the switch
        bool hostPortUni, rutUpstreamUni;
    };

    void Check(Expect const& e, std::string const& what)
    {
        EXPECT_EQ(CM::getTSPacketInterval(kHostText), e.host) << what;
        EXPECT_EQ(CM::getTSPacketInterval(kRutText), e.rut) << what;
        EXPECT_EQ(CM::getTSPacketInterval(kFarText), e.far) << what;
        EXPECT_EQ(CM::getEnableUniDirectionalMode(kHostText, 1), e.hostPortUni) << what;
        EXPECT_EQ(CM::getEnableUniDirectionalMode(kRutText, 1), e.rutUpstreamUni) << what;
    }
};

// Set-up 0: the host router is the upstream router, so each switch sees the
// state the one before left.
TEST_F(TmuInterval, APlainLinkFollowsTheTransitionTable)
{
    const Expect steps[] = {
        // Off, interval 0 bi-directional: enabled with HiFi parameters at interval 0.
        {false, 0, 0, 0, 0, false, false},
        // Off to 1000 uni-directional: enabled on the upstream (host) router.
        {true, 1000, 1000, 0, 0, true, true},
        // LowRes to 500: back towards HiFi, on the upstream router.
        {true, 500, 500, 0, 0, true, true},
        // 500 to 1000 uni-directional: HiFi to LowRes.
        {true, 1000, 1000, 0, 0, true, true},
        // Uni to bi-directional: the downstream router takes the interval.
        {false, 16, 1000, 16, 0, false, false},
        // Bi-directional stays: nothing written.
        {false, 16, 1000, 16, 0, false, false},
        // Off: both routers to 0.
        {false, 0, 0, 0, 0, false, false},
    };
    int i = 0;
    for (Expect const& e : steps) {
        setTMUMode(AN_HOST_DFP1, kHostText, kRutText, e.uni, e.interval);
        Check(e, "step " + std::to_string(i++));
    }
}

// Set-up 11: the host link is switched too, and the host router's state is
// the current one.
TEST_F(TmuInterval, AHubDfpSetupTakesTheHostLinkAlong)
{
    setTMUMode(AN_HUB_DFP2, kRutText, kFarText, true, 1000);
    Check({true, 1000, 1000, 1000, 0, true, true}, "enabled");
    EXPECT_TRUE(CM::getEnableUniDirectionalMode(kRutText, 3));
    EXPECT_TRUE(CM::getEnableUniDirectionalMode(kFarText, 1));
    setTMUMode(AN_HUB_DFP2, kRutText, kFarText, false, 16);
    Check({false, 16, 1000, 16, 16, false, false}, "to bi-directional");
    setTMUMode(AN_HUB_DFP2, kRutText, kFarText, false, 0);
    Check({false, 0, 0, 0, 0, false, false}, "disabled");
}

} // namespace
