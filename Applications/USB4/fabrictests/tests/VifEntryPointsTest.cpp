// The suite's choice of the VIF component under test and the look-up of a
// port's router index, through the entry points: the index variables they
// write, the pointers they refuse, and what each choice logs. Where the VIF
// offers one candidate it is taken without asking, so no operator is needed.
#include "VifSamples.h"

#include "fabrictests/core/TestLibraryEntryPoints.h"
#include "fabrictests/setup/SetupTypes.h"

#include "groundwork/TestStatus.h"

#include <cstdint>

namespace {

using namespace vifsample;

using VifEntryPoints = VifTest;

// Router 0 with component 1 an upstream and component 2 a downstream facing
// port of it; component 3 names no router.
std::string Hub()
{
    return Product({VifRouter({VifField("USB4_Router_ID", 5)})}) +
           Component({VifField("USB4_Router_Index", 0), VifField("USB4_UFP_Supported", 1), VifField("USB4_DFP_Supported", 0)}) +
           Component({VifField("USB4_Router_Index", 0), VifField("USB4_UFP_Supported", 0), VifField("USB4_DFP_Supported", 1),
                      VifField("USB4_Num_Retimers", 0)}) +
           Component({VifField("USB4_UFP_Supported", 0)});
}

CVendorInfoFile* Mutable(const CVendorInfoFile& vif) { return const_cast<CVendorInfoFile*>(&vif); }

TEST_F(VifEntryPoints, AComponentIsChosenByItsKind)
{
    struct Case
    {
        const char* name;
        std::uint64_t kind;
        SETUP_TYPE type;
        std::int32_t index;
        const char* logged;
    };
    const Case cases[] = {
        {"the router", 0, AN_HOST_DFP1, 0, "Using VIF Router 0 for test."},
        {"a host DFP", 2, AN_HOST_DFP1, 2, "Using VIF Port 2 for test."},
        {"a hub DFP", 2, AN_HUB_DFP1, 2, "Using VIF Port 2 for test."},
        {"a device UFP", 2, AN_DEV_UFP1, 1, "Using VIF Port 1 for test."},
        {"a hub UFP", 2, AN_HUB_UFP1, 1, "Using VIF Port 1 for test."},
        {"a port of neither kind", 2, SETUP_FROM_HARDWARE, -1, "Using VIF Port 4294967295 for test."},
        {"another kind", 1, AN_HOST_DFP1, -1, nullptr},
    };
    CVendorInfoFile* vif = Mutable(Vif(Hub()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_State.Clear();
        std::int32_t index = 7;
        EXPECT_EQ(USB4SelectVIFContainerIndex(1, vif, c.kind, &index, c.type), 1u);
        EXPECT_EQ(index, c.index);
        if (c.logged != nullptr)
            EXPECT_EQ(StatusOf(c.logged), TEST_STATUS_PASS);
        else
            EXPECT_TRUE(Lines().empty());
    }
}

TEST_F(VifEntryPoints, DisabledOrRefusedChoices)
{
    std::int32_t index = 7;
    EXPECT_EQ(USB4SelectVIFContainerIndex(0, nullptr, 0, nullptr, AN_HOST_DFP1), 1u);
    EXPECT_TRUE(Lines().empty()) << "disabled without a variable: nothing to say";
    EXPECT_EQ(USB4SelectVIFContainerIndex(0, nullptr, 0, &index, AN_HOST_DFP1), 1u);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(USB4SelectVIFContainerIndex(1, nullptr, 0, nullptr, AN_HOST_DFP1), 0u);
    EXPECT_EQ(StatusOf("Invalid Component Index Pointer: NULL."), TEST_STATUS_ABORT);
    EXPECT_EQ(USB4SelectVIFContainerIndex(1, nullptr, 0, &index, AN_HOST_DFP1), 0u);
    EXPECT_EQ(StatusOf("Invalid VIF: NULL pointer."), TEST_STATUS_ABORT);
}

TEST_F(VifEntryPoints, AVifWithoutTheComponentEndsTheSuite)
{
    std::int32_t index = 7;
    EXPECT_EQ(USB4SelectVIFContainerIndex(1, Mutable(Vif(Component({VifField("USB4_UFP_Supported", 0)}))), 0, &index,
                                          AN_HOST_DFP1),
              0u);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(StatusOf("Required VIF not selected.  Exiting test suite."), TEST_STATUS_ABORT);
}

TEST_F(VifEntryPoints, APortsRouterIndex)
{
    CVendorInfoFile* vif = Mutable(Vif(Hub()));
    std::uint16_t router = 7;
    EXPECT_EQ(USB4GetVIFRouterIndexForPort(1, vif, 2, &router), 1u);
    EXPECT_EQ(router, 0);
    EXPECT_EQ(StatusOf("Using VIF Router 0 for test."), TEST_STATUS_PASS);

    EXPECT_EQ(USB4GetVIFRouterIndexForPort(1, vif, 3, &router), 0u);
    EXPECT_EQ(router, 0xFFFF);
    EXPECT_EQ(StatusOf("Unable to find field in VIF component: vif:USB4_Router_Index"), TEST_STATUS_FAIL);
    EXPECT_EQ(StatusOf("Unable to find Router 3 in the VIF"), TEST_STATUS_ABORT);

    m_State.Clear();
    EXPECT_EQ(USB4GetVIFRouterIndexForPort(0, vif, 2, nullptr), 1u);
    EXPECT_EQ(USB4GetVIFRouterIndexForPort(0, vif, 2, &router), 1u);
    EXPECT_EQ(router, 0xFFFF);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(USB4GetVIFRouterIndexForPort(1, vif, 2, nullptr), 0u);
    EXPECT_EQ(StatusOf("Invalid Port Index Pointer: NULL."), TEST_STATUS_ABORT);
    EXPECT_EQ(USB4GetVIFRouterIndexForPort(1, nullptr, 2, &router), 0u);
    EXPECT_EQ(StatusOf("Invalid VIF: NULL pointer."), TEST_STATUS_ABORT);
}

} // namespace
