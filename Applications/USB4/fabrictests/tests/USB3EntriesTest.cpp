// The chapter 9 exerciser tests' entries on set-ups they do not run on, and a test's entry
// without a VIF: each ends with its reason and reports failure.
#include "USB3Bench.h"

#include "fabrictests/setup/SetupTypes.h"

#include <cstdint>
#include <string>

class CVendorInfoFile;

extern "C" bool TD_9_2_LinkInitializationTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t componentIndex,
                                              std::uint64_t usage);
extern "C" bool TD_9_009_ReassemblingDataPacketTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                    std::uint64_t setupType);
extern "C" bool TD_9_016_PM_LC_TIMERTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);
extern "C" bool TD_9_017_PM_ENTRY_TIMERTest(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType);

using namespace usb3bench;

class USB3Entries : public USB3OnBench
{
protected:
    USB3Entries() { Bench(HostAndDevice()); }
};

//   [Host] 1 -> [Device]   (HostAndDevice)
TEST_F(USB3Entries, ExerciserTestsRefuseTheSetupsTheyDoNotRunOn)
{
    struct Refusal
    {
        const char* test;
        bool (*entry)(CVendorInfoFile*, std::uint64_t, std::uint64_t);
        SETUP_TYPE setup;
    };
    // 9.17 runs on the device set-up only, 9.16's first part on the DFP ones, 9.9 on the exerciser's.
    for (const Refusal& refusal : {Refusal{"9.17", &TD_9_017_PM_ENTRY_TIMERTest, EX_HOST_DFP1},
                                   Refusal{"9.17", &TD_9_017_PM_ENTRY_TIMERTest, EX_HUB_DFP1},
                                   Refusal{"9.16", &TD_9_016_PM_LC_TIMERTest, EX_DEV_UFP1},
                                   Refusal{"9.9", &TD_9_009_ReassemblingDataPacketTest, AN_HOST_DFP1}}) {
        SCOPED_TRACE(std::string(refusal.test) + " on " + std::to_string(refusal.setup));
        m_State.Clear();
        EXPECT_FALSE(refusal.entry(Vif(Usb3Vif(4)), 1, refusal.setup));
        EXPECT_TRUE(Logged("Internal error - bad setup type(" + std::to_string(refusal.setup) + ")"));
        EXPECT_FALSE(Logged("Starting exerciser")) << "refused before the exerciser starts";
    }
}

TEST_F(USB3Entries, ATestWithoutAVifEndsBeforeItsSteps)
{
    EXPECT_FALSE(TD_9_2_LinkInitializationTest(AN_HOST_DFP1, nullptr, 1, USAGE_DIRECT_CONNECT));
    EXPECT_TRUE(Logged("No VIF given."));
    EXPECT_FALSE(Logged("Setting up USB3 path"));
}
