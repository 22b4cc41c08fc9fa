/*
 * Covers descriptor sets, which hold their own copy of the bytes and offer the range operations on
 * that copy. The BOS tests load a fixture with capability types 2, 3 and 2 and look capabilities
 * up by type, by getter and by supported speed. The configuration tests change or reuse the source
 * bytes to show when the copy is made. Empty sets are checked as well, since lookups on them must
 * give null or an empty list.
 */
#include "BuskitTestSupport.h"
#include "DescriptorFixtures.h"
#include "buskit/DescriptorSet.h"

#include <gtest/gtest.h>

#include <string>

using namespace fixtures;

namespace {

using Getter = ZEL_USB_COMMON_DESCRIPTOR* (CBOSDescriptorSet::*)() const;

// Holds a pointer to a member function, so one test body can run each getter against the same
// bytes.
struct GetterCase {
    const char* name;
    Getter getter;
    long offset; // -1: null
};

void PrintTo(const GetterCase& c, std::ostream* os) { *os << c.name; }

class BosGetters : public BuskitTest, public ::testing::WithParamInterface<GetterCase> {};

// BOS | USB 2.0 extension (5) | SuperSpeed (12) | USB 2.0 extension (22)
TEST_P(BosGetters, FirstCapabilityOfItsType)
{
    Bytes bytes = BosTwoThreeTwo();
    CBOSDescriptorSet set;
    // Getters search the bytes loaded here, so the set must be reset before it is asked for
    // anything.
    set.Reset(bytes.data(), static_cast<unsigned short>(bytes.size()));
    const ZEL_USB_COMMON_DESCRIPTOR* found = (set.*GetParam().getter)();
    if (GetParam().offset < 0) {
        EXPECT_EQ(found, nullptr);
    } else {
        // The found pointer refers to the set's own storage, so the offset is taken from
        // set.Bytes() and not from the local vector.
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(found) - set.Bytes(), GetParam().offset);
    }

    CBOSDescriptorSet empty;
    EXPECT_EQ((empty.*GetParam().getter)(), nullptr);
}

// The extension occurs at 5 and again at 22; the getter has to return the first. Capability types
// missing from the fixture give null.
INSTANTIATE_TEST_SUITE_P(Getters, BosGetters,
                         ::testing::Values(GetterCase{"Usb20Extension", &CBOSDescriptorSet::Get20ExtensionDesc, 5},
                                           GetterCase{"SuperSpeed", &CBOSDescriptorSet::GetSSDesc, 12},
                                           GetterCase{"Container", &CBOSDescriptorSet::GetContainer, -1},
                                           GetterCase{"PowerDelivery", &CBOSDescriptorSet::GetPDCap, -1},
                                           GetterCase{"Battery", &CBOSDescriptorSet::GetBattery, -1},
                                           GetterCase{"Consumer", &CBOSDescriptorSet::GetConsumer, -1},
                                           GetterCase{"Provider", &CBOSDescriptorSet::GetProvider, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuskitTest, CapabilitiesOfOneTypeRunToTheNextOfThatType)
{
    Bytes bytes = BosTwoThreeTwo();
    CBOSDescriptorSet set;
    set.Reset(bytes.data(), static_cast<unsigned short>(bytes.size()));
    const auto list = set.GetDescriptorsOfType(2);
    ASSERT_EQ(list->size(), 2u);
    // An entry runs until the next capability of the same type, so other types in between are
    // included: 22 - 5 = 17 bytes. The last entry runs to the end, 29 - 22 = 7.
    EXPECT_EQ((*list)[0].Length(), 17); // the first extension and the SuperSpeed capability
    EXPECT_EQ((*list)[1].Length(), 7);
    EXPECT_TRUE(set.GetDescriptorsOfType(15)->empty()); // the BOS header begins nothing
}

struct SpeedCase {
    const char* name;
    Bytes bytes;
    bool superSpeed;
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class SuperSpeedSupport : public BuskitTest, public ::testing::WithParamInterface<SpeedCase> {};

// Having a SuperSpeed capability is not enough: 0x000E has bit 3 (0x0008) set, while 0x0006 does
// not. The four-byte capability ends before the speeds field at offset 4, so it must count as
// unsupported without that field being read.
TEST_P(SuperSpeedSupport, NeedsBitThreeOfSpeedsSupported)
{
    Bytes bytes = GetParam().bytes;
    CBOSDescriptorSet set;
    set.Reset(bytes.data(), static_cast<unsigned short>(bytes.size()));
    EXPECT_EQ(set.SupportsSuperSpeed(), GetParam().superSpeed);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SuperSpeedSupport,
    ::testing::Values(SpeedCase{"WithBitThree", BosTwoThreeTwo(0x000E), true},
                      SpeedCase{"WithoutBitThree", BosTwoThreeTwo(0x0006), false},
                      SpeedCase{"NoSuperSpeedCapability", Join({Bos(1), Usb20Extension()}), false},
                      // Capability cut before wSpeedsSupported.
                      SpeedCase{"ShortCapability", Join({Bos(1), {0x04, 0x10, 0x03, 0x00}}), false},
                      SpeedCase{"Empty", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuskitTest, EmptyBosSetHasNothing)
{
    CBOSDescriptorSet set;
    // The version is optional, so an empty set can report that it has none instead of returning a
    // made-up number.
    EXPECT_FALSE(set.BcdUsb().has_value());
    EXPECT_TRUE(set.GetDescriptorsOfType(2)->empty());
    EXPECT_EQ(set.DoReadDescriptor(), 0x80000000u);
    EXPECT_EQ(set.DoGetDeviceDescriptor(), 0x80000000u);
}

TEST_F(BuskitTest, SetOwnsACopyAndResetsToEmpty)
{
    Bytes bytes = ConformingConfig();
    CConfigDescriptorSet set(1);
    set.Reset(bytes.data(), static_cast<unsigned short>(bytes.size()));
    bytes.assign(bytes.size(), 0xEE); // the caller's bytes change; the copy does not
    EXPECT_EQ(set.Length(), 74);
    EXPECT_TRUE(set.Valid());
    EXPECT_EQ(set[0].bDescriptorType, usb_desc_type::Configuration);
    // A valid pointer with length 0 clears the set and drops the earlier copy.
    set.Reset(bytes.data(), 0);
    EXPECT_EQ(set.Length(), 0);
    EXPECT_TRUE(set.GetFunctionList()->empty());
}

TEST_F(BuskitTest, SetResetFromItsOwnSubRangeReadsLiveBytes)
{
    Bytes bytes = ConformingConfig();
    CConfigDescriptorSet set(0);
    set.Reset(bytes.data(), static_cast<unsigned short>(bytes.size()));
    // The two-iterator form copies the bytes between them, even from the set itself.
    set.Reset(set.begin() + 8, set.end());
    ASSERT_EQ(set.Length(), 9);
    EXPECT_EQ(set.Descriptors()->bDescriptorType, usb_desc_type::Interface);
    EXPECT_EQ(set.Bytes()[2], 2); // interface 2
}

} // namespace
