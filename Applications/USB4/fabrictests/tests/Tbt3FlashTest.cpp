// The bit-banged flash of a TBT3-compatible router in the test process: the
// words at the fixed locations, the lines left after a read, the DROM read
// through it, and a router without Vendor Specific Capability 1.
//
//   [Host]
//     1 |
//   [Device 0 0 0 0 0 0 1]  TBT3-compatible (or not), PCIe up 8, PCIe down 9
#include "AccessBench.h"
#include "ThrownText.h"

#include "fabrictests/tbt3/BitBanging.h"

namespace {

constexpr const char* kFlashDevice = "0 0 0 0 0 0 1";

class Tbt3FlashTest : public AccessBenchTest
{
protected:
    void Install(bool compatible, const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.host().version(2).device(0, 1).version(2).withPcie(8).withPcieDown(9);
        if (compatible)
            builder.tbt3Compatible();
        if (fault != nullptr)
            builder.fault(fault);
        InitOn(builder);
        GiveTopologyId(kFlashDevice, 1);
    }
};

TEST_F(Tbt3FlashTest, TheFixedLocationsReadTheirValuesAndTheLinesAreLeftIdle)
{
    Install(true);
    CBitBanging flash(kFlashDevice);
    EXPECT_NE(flash.getOffset(), 0u);
    EXPECT_EQ(flash.readFlashMemory(0x148) & 0xFF, 0x01);
    EXPECT_EQ(flash.readFlashMemory(0x75) | (std::uint32_t(flash.readFlashMemory(0x77)) << 16), 0x80u);
    EXPECT_EQ(flash.readFlashMemory(0x1A4) | (std::uint32_t(flash.readFlashMemory(0x1A6)) << 16), 0x111u);
    flash.readBitBanging();
    EXPECT_EQ(flash.m_bitBangingEnable, 0) << "disabled between reads";
    EXPECT_EQ(flash.m_flCS, 1) << "chip select high after stop";
    EXPECT_EQ(flash.m_flSK, 1) << "clock high after stop";
    EXPECT_FALSE(Logged("Reading Flash Memory at Address")) << "the progress lines are verbose";
}

TEST_F(Tbt3FlashTest, TheDromReadThroughTheFlashHasAnEntryPerAdapter)
{
    Install(true);
    CBitBanging flash(kFlashDevice);
    flash.readDROM();
    EXPECT_NE(flash.drom().uuid, 0u);
    EXPECT_NE(flash.drom().vendorId, 0u);
    EXPECT_TRUE(flash.isLaneAdapterInDROM(1));
    EXPECT_TRUE(flash.isLaneAdapterInDROM(2));
    EXPECT_TRUE(flash.isPCIeUpAdapterInDROM(8));
    EXPECT_FALSE(flash.isPCIeUpAdapterInDROM(9));
    EXPECT_TRUE(flash.isPCIeDownAdapterInDROM(9));
    flash.printDROM();
    EXPECT_TRUE(Logged("TBT3-PCIe Upstream Adapter Entry"));
    EXPECT_TRUE(Logged("\tAdapter Number: 9"));
}

TEST_F(Tbt3FlashTest, FaultyFlashesReadErasedBytesOrLackTheCapability)
{
    Install(true, "router.flash.fixed_values_wrong");
    EXPECT_EQ(CBitBanging(kFlashDevice).readFlashMemory(0x148), 0xFFFF);

    Install(false);
    EXPECT_EQ(ThrownText([] { CBitBanging flash(kFlashDevice); }),
              "fillBitBangingValues: Unable to find Vendor Specific Capability 1 on 0 0 0 0 0 0 1");
}

} // namespace
