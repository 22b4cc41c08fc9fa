// The PCIe values a VIF declares: a port's PCIe tunnelling and its router's
// switch, and the first PCIe endpoint of a router.
#include "VifSamples.h"

#include "fabrictests/procedures/VIFPCIeLookups.h"

namespace {

using namespace vifsample;

using VIFPCIeLookups = VifTest;

struct Outputs {
    std::uint16_t count = 0xAAAA;
    std::uint16_t number = 0xBBBB;
    std::uint32_t id = 0xCCCCCCCC;
    std::uint16_t classCode = 0xDDDD;
};

struct EndpointCase {
    const char* name;
    std::string router;
    bool result;
    Outputs expected;
};

const Outputs kUntouched;

class FirstEndpoint : public VifTest, public ::testing::WithParamInterface<EndpointCase> {};

TEST_P(FirstEndpoint, GivesItsValues)
{
    const CVendorInfoFile& vif = Vif(Product({GetParam().router}));
    Outputs out;
    EXPECT_EQ(getVIFPCIeEP(vif, 0, out.count, out.number, out.id, out.classCode), GetParam().result);
    EXPECT_EQ(out.count, GetParam().expected.count);
    EXPECT_EQ(out.number, GetParam().expected.number);
    EXPECT_EQ(out.id, GetParam().expected.id);
    EXPECT_EQ(out.classCode, GetParam().expected.classCode);
}

const std::string kVendor = VifField("USB4_PCIe_Endpoint_Vendor_ID", 0x8086);
const std::string kVIFPCIeLookupsDevice = VifField("USB4_PCIe_Endpoint_Device_ID", 0x15EF);
const std::string kClass = VifField("USB4_PCIe_Endpoint_Class_Code", 0x10802);

const EndpointCase kEndpointCases[] = {
    {"NoEndpoints", VifRouter({VifField("USB4_Num_PCIe_Endpoints", 0)}), true, kUntouched},
    {"NoCount", VifRouter({}), true, kUntouched},
    {"CountedButNotListed", VifRouter({VifField("USB4_Num_PCIe_Endpoints", 2)}), false,
     {2, 1, kUntouched.id, kUntouched.classCode}},
    {"Complete",
     VifRouter({VifField("USB4_Num_PCIe_Endpoints", 2),
             EndpointList({Endpoint({kVendor, kVIFPCIeLookupsDevice, kClass}), Endpoint({VifField("USB4_PCIe_Endpoint_Vendor_ID", 1)})})}),
     true, {2, 1, 0x15EF8086, 0x0802}},
    {"NoDeviceId", VifRouter({VifField("USB4_Num_PCIe_Endpoints", 1), EndpointList({Endpoint({kVendor, kClass})})}), false,
     {1, 1, 0x8086, 0x0802}},
    {"NoClassCode", VifRouter({VifField("USB4_Num_PCIe_Endpoints", 1), EndpointList({Endpoint({kVendor, kVIFPCIeLookupsDevice})})}), false,
     {1, 1, 0x15EF8086, kUntouched.classCode}},
};

INSTANTIATE_TEST_SUITE_P(Vif, FirstEndpoint, ::testing::ValuesIn(kEndpointCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VIFPCIeLookups, AMissingEndpointValueIsNotedOnce)
{
    Outputs out;
    getVIFPCIeEP(Vif(Product({VifRouter({VifField("USB4_Num_PCIe_Endpoints", 1), EndpointList({Endpoint({kVendor, kClass})})})})),
                 0, out.count, out.number, out.id, out.classCode);
    EXPECT_EQ(Count("Field vif:USB4_PCIe_Endpoint_Device_ID not found in PCIe Endpoint 1."), 1u);
    EXPECT_FALSE(Logged("VIF PCIe EPs:")) << "values are logged only when complete";
}

TEST_F(VIFPCIeLookups, ACompleteEndpointIsLogged)
{
    Outputs out;
    getVIFPCIeEP(Vif(Product({VifRouter({VifField("USB4_Num_PCIe_Endpoints", 3),
                                       EndpointList({Endpoint({kVendor, kVIFPCIeLookupsDevice, kClass})})})})),
                 0, out.count, out.number, out.id, out.classCode);
    EXPECT_TRUE(Logged("\tVIF PCIe EPs:  3"));
    EXPECT_TRUE(Logged("\tVIF PCIe EP number 1 Device ID/Vendor ID:  15EF8086"));
    EXPECT_TRUE(Logged("\tVIF PCIe EP number 1 Class Code:  0802"));
}

struct SwitchCase {
    const char* name;
    std::string product;
    bool result;
    std::uint16_t support;
    std::uint32_t id;
};

class SwitchOfAPort : public VifTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchOfAPort, GivesSupportAndIds)
{
    std::uint16_t support = 0xAAAA;
    std::uint32_t id = 0xBBBBBBBB;
    EXPECT_EQ(getVIFPCIeVars(Vif(GetParam().product), 1, 0, support, id), GetParam().result);
    EXPECT_EQ(support, GetParam().support);
    EXPECT_EQ(id, GetParam().id);
    EXPECT_TRUE(Logged("\tVIF PCIe tunneling support:  "));
    EXPECT_TRUE(Logged("\tVIF PCIe Device ID/Vendor ID:  "));
}

const std::string kSwitch = Product({VifRouter({VifField("USB4_PCIe_Switch_Device_ID", 0x1234),
                                             VifField("USB4_PCIe_Switch_Vendor_ID", 0x8086)})});
const std::string kDeviceIdOnly = Product({VifRouter({VifField("USB4_PCIe_Switch_Device_ID", 0x1234)})});

const SwitchCase kSwitchCases[] = {
    {"Supported", kSwitch + Component({VifField("USB4_PCIe_Tunneling_Supported", 1)}), true, 1, 0x12348086},
    {"NotSupported", kSwitch + Component({VifField("USB4_PCIe_Tunneling_Supported", 0)}), false, 0, 0x12348086},
    {"NoVendorId", kDeviceIdOnly + Component({VifField("USB4_PCIe_Tunneling_Supported", 1)}), true, 1, 0x12340000},
    {"NoComponent", kSwitch, false, 0, 0x12348086},
};

INSTANTIATE_TEST_SUITE_P(Vif, SwitchOfAPort, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
