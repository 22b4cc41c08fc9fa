// Every public header of the library compiles on its own terms, and the
// values the library's vocabulary fixes hold.
#include "fabrictests/core/AccessCommand.h"
#include "fabrictests/core/ConfigSpaceAccess.h"
#include "fabrictests/core/ExerciserRun.h"
#include "fabrictests/core/LinkModeName.h"
#include "fabrictests/core/PlatformShims.h"
#include "fabrictests/core/PortAccess.h"
#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/core/RunOnLanes.h"
#include "fabrictests/core/SBAccess.h"
#include "fabrictests/core/SetupOptions.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/TestLibraryEntryPoints.h"
#include "fabrictests/core/TestSpeed.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/core/VSEResultMap.h"
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/AnalyzerWords.h"
#include "fabrictests/procedures/AsymmetricLink.h"
#include "fabrictests/procedures/BufferAllocation.h"
#include "fabrictests/procedures/CLxTransitions.h"
#include "fabrictests/procedures/ConfigSpeed.h"
#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabrictests/procedures/DFPLaneEnabling.h"
#include "fabrictests/procedures/DFPLanes.h"
#include "fabrictests/procedures/DescriptorLogging.h"
#include "fabrictests/procedures/FlowControl.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/HotPlug.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/procedures/PCIConfigSpace.h"
#include "fabrictests/procedures/PCIePath.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TMUModes.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabrictests/procedures/VIFFieldName.h"
#include "fabrictests/procedures/VIFLookups.h"
#include "fabrictests/procedures/VIFPCIeLookups.h"
#include "fabrictests/procedures/VIFPrompts.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabrictests/setup/ConnectionManagerWords.h"
#include "fabrictests/setup/DPTunnelingAdapter.h"
#include "fabrictests/setup/DPTunnelingRouter.h"
#include "fabrictests/setup/PCIEPort.h"
#include "fabrictests/setup/PCIeServices.h"
#include "fabrictests/setup/PortsUnderTest.h"
#include "fabrictests/setup/Setup.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupRouter.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabrictests/setup/TransportCommon.h"
#include "fabrictests/setup/TunnelingAdapter.h"
#include "fabrictests/setup/TunnelingRouter.h"

#include <gtest/gtest.h>

// The link-mode record is the three bytes the Parts pass around.
static_assert(sizeof(SetupAdapter::TargetLinkMode) == 3);
// Port operation opcodes spell their mnemonic from the least significant byte.
static_assert(PORT_OP_ENUMERATE_RETIMERS == ('E' | 'N' << 8 | 'U' << 16 | 'M' << 24));
static_assert(PORT_OP_ROUTER_OFFLINE_MODE == ('L' | 'S' << 8 | 'E' << 16 | 'N' << 24));
static_assert(PORT_OP_ERR == ('E' | 'R' << 8 | 'R' << 16 | ' ' << 24));

TEST(Headers, ExerciserEnumerationOptionsDefaultToZeroButTheLinkFlag)
{
    const ExerciserEnumParams params{};
    EXPECT_EQ(params.m_activeAdapters, ActiveAdapters::Expected);
    EXPECT_EQ(params.m_enumDeviceRouter, EnumDeviceRouter::Yes);
    EXPECT_EQ(params.m_laneSetting, 0u);
    EXPECT_EQ(params.m_postResetWait, 0u);
    EXPECT_EQ(params.m_enumHostRouter, EnumHostRouter::Yes);
    EXPECT_EQ(static_cast<std::uint32_t>(params.m_waitForRouterReady), 0u);
    EXPECT_EQ(params.m_exerciserInit, ExerciserInit::NotDone);
    EXPECT_TRUE(params.m_linkFlag);
    EXPECT_EQ(params.m_initSetupWhen, 0u);
}

TEST(Headers, AnEmptyPCIePortRecordHasNoPCIExpressType)
{
    const PCIEPort port;
    EXPECT_EQ(port.portType, PCIE_PORT_NONE);
    EXPECT_EQ(port.bus, 0u);
    EXPECT_EQ(port.parent, nullptr);
    EXPECT_TRUE(port.children.empty());
}
