// The descriptor dump is written only at a verbosity that includes its level.
#include "FabricTestsLog.h"

#include "fabrictests/procedures/DescriptorLogging.h"

namespace {

using DescriptorLogging = LoggedTest;

TEST_F(DescriptorLogging, BelowItsLevelNothingIsReadNorLogged)
{
    m_State.SetVerbosity(Normal);
    // Without a USB4 helper a read would throw: nothing is read.
    LogFullDescriptors(Detailed);
    EXPECT_TRUE(Lines().empty());
}

} // namespace
