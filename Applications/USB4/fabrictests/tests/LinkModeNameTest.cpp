// The short names of link modes that test and trace names carry.
#include "fabrictests/core/LinkModeName.h"

#include <gtest/gtest.h>

namespace {

using namespace SetupAdapter;

// Compares the short link-mode names with fixed texts, first from speed, width, RS-FEC and
// asymmetry, then with a set-up type that puts the tested side in front. Each row is independent
// and needs no bench.
TEST(LinkModeName, SpeedWidthAndRsfecOrTheAsymmetry)
{
    struct Case {
        TargetLinkSpeed speed;
        TargetLinkWidth width;
        RSFECMode rsfec;
        TargetAsymmetricLink asymmetry;
        const char* name;
    };
    // RS-FEC appears in a name only when it is on: off and untouched both leave the suffix out.
    // Max Gen reads as G4, and an untouched asymmetry as Symmetric.
    for (const Case& c : {Case{TARGET_SPEED_GEN3, TARGET_WIDTH_X2, RSFEC_ON, TARGET_ASYMMETRIC_SYMMETRIC, "G3x2RSFEC"},
                          Case{TARGET_SPEED_GEN2, TARGET_WIDTH_X1, RSFEC_OFF, TARGET_ASYMMETRIC_SYMMETRIC, "G2x1"},
                          Case{TARGET_SPEED_GEN2, TARGET_WIDTH_X2, RSFEC_UNTOUCHED, TARGET_ASYMMETRIC_UNTOUCHED, "G2x2"},
                          // Gen 4 names its asymmetry; width and RS-FEC are not shown.
                          Case{TARGET_SPEED_GEN4, TARGET_WIDTH_X1, RSFEC_ON, TARGET_ASYMMETRIC_3RX, "G4 RXx3"},
                          Case{TARGET_SPEED_GEN4, TARGET_WIDTH_X2, RSFEC_ON, TARGET_ASYMMETRIC_3TX, "G4 TXx3"},
                          Case{TARGET_SPEED_GEN4, TARGET_WIDTH_X2, RSFEC_ON, TARGET_ASYMMETRIC_SYMMETRIC, "G4 Symmetric"},
                          Case{TARGET_SPEED_MAX_GEN, TARGET_WIDTH_X2, RSFEC_OFF, TARGET_ASYMMETRIC_UNTOUCHED, "G4 Symmetric"}})
        EXPECT_STREQ(NameStr(c.speed, c.width, c.rsfec, c.asymmetry).get(), c.name);
}

TEST(LinkModeName, TheSetUpTypeNamesTheSideUnderTest)
{
    // The set-up type selects the side, DFP for the host set-up and UFP for the device one. The
    // leading space belongs to the text.
    EXPECT_STREQ(NameStr(TARGET_SPEED_GEN3, TARGET_WIDTH_X2, RSFEC_ON, AN_HOST_DFP1, TARGET_ASYMMETRIC_SYMMETRIC).get(),
                 " DFP G3x2RSFEC");
    EXPECT_STREQ(NameStr(TARGET_SPEED_GEN2, TARGET_WIDTH_X1, RSFEC_OFF, AN_DEV_UFP1, TARGET_ASYMMETRIC_SYMMETRIC).get(),
                 " UFP G2x1");
}

} // namespace
