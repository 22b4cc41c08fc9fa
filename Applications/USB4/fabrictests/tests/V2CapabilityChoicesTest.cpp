// TD 8.101's choices: the requirement a Capability Supported or Capability Enabled mismatch fails
// (by the check, the expected index and the expected bit) and the parts that run by what the
// router's capability list says it supports.
#include <gtest/gtest.h>

#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabrictests/routerops/V2CapabilityChoices.h"

#include <vector>

namespace {

using routerops::CapabilityCheck;
using routerops::Req;

struct MismatchCase {
    CapabilityCheck check;
    std::uint8_t expectedIndex;
    std::uint8_t expectedBit;
    std::uint32_t supported; // the row a Supported mismatch fails
    std::uint32_t enabled;   // the row an Enabled mismatch fails
};

TEST(V2CapabilityChoices, EachMismatchFailsTheRequirementOfWhatWasExpected)
{
    const MismatchCase cases[] = {
        {CapabilityCheck::Metadata, 0, 0, 1589, 1590}, {CapabilityCheck::Metadata, 0, 1, 1589, 1590},
        {CapabilityCheck::Metadata, 1, 0, 1592, 1594}, {CapabilityCheck::Metadata, 2, 1, 1593, 1595},
        {CapabilityCheck::Enabled, 0, 0, 1592, 1594},  {CapabilityCheck::Enabled, 0, 1, 1593, 1595},
    };
    for (const MismatchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "check " << int(c.check) << ", index " << int(c.expectedIndex)
                                        << ", bit " << int(c.expectedBit));
        if (c.check == CapabilityCheck::Metadata) {
            EXPECT_EQ(routerops::SupportedMismatchRequirement(c.expectedIndex, c.expectedBit), Req(c.supported));
        }
        EXPECT_EQ(routerops::EnabledMismatchRequirement(c.check, c.expectedIndex, c.expectedBit), Req(c.enabled));
    }
}

TEST(V2CapabilityChoices, PartsTwoAndFiveRunWhateverIsSupported)
{
    const struct {
        bool hotPlugFailure;
        bool sequenceBit;
        std::vector<unsigned> parts;
    } cases[] = {
        {false, false, {1, 2, 5}},
        {true, false, {1, 2, 3, 4, 5}},
        {false, true, {1, 2, 5, 6, 7}},
        {true, true, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(routerops::V2CapabilityParts(c.hotPlugFailure, c.sequenceBit), c.parts)
            << c.hotPlugFailure << c.sequenceBit;
}

} // namespace
