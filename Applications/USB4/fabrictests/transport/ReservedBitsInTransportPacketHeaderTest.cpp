// TD 5.101: the upstream facing port of a hub under test copes with transport packets whose
// reserved header bits are set, which the exerciser sends as its upstream link partner; the
// verification script judges the run. Only routers of version 2.0 are tested.
#include "fabrictests/transport/TransportLayerTests.h"

#include "fabrictests/core/ExerciserFrame.h"

namespace td_5_101 {

ExerciserFiles gFiles{"TD.5.101.vse", "TD 5.101", "TD.5.101\\TD.5.101 dev.usb4g", "TD.5.101.rec", 0};

ExerciserTestInfo ReservedBitsInfo()
{
    ExerciserTestInfo info{"TD 5.101 Reserved Bits in Transport Packet Header Test (Hubs Only)", "TD 5.101",
                           &MakeTestsFixture, {EX_HUB_UFP2}};
    info.verboseNote = false;
    info.version2Only = true;
    return info;
}

const ExerciserTestInfo kTest = ReservedBitsInfo();

} // namespace td_5_101

extern "C" bool TD_5_101_ReservedBitsinTransportPacketHeaderTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                                 std::uint64_t setupType, std::uint64_t)
{
    using namespace td_5_101;
    return RunExerciserTest(kTest, vif, componentIndex, setupType, [](ExerciserTest& test) {
        if (test.setupType() != EX_HUB_UFP2)
            test.refuseSetup();
        test.run({gFiles, test.mode(SetupAdapter::TARGET_WIDTH_X2), {}, RunOnLanes::BothLanes});
    });
}
