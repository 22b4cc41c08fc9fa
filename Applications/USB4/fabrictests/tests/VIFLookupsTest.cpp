// Single values out of a vendor information file, the data roles of its
// components and the product classification built on them.
#include "VifSamples.h"

#include "fabrictests/procedures/VIFFieldName.h"
#include "fabrictests/procedures/VIFLookups.h"

#include "groundwork/ZelException.h"

namespace {

using namespace vifsample;

using VIFLookups = VifTest;

// Component 1 is a USB4 UFP of router 0 (lane 0 adapter 1), component 2 a
// DFP of router 0 (adapter 3) without a label, component 3 a DFP of router 1.
std::string Dock()
{
    return Product({VifRouter({VifField("USB4_Router_ID", 7), VifField("USB4_Num_PCIe_Endpoints", 2)}),
                    VifRouter({VifField("USB4_Router_ID", 9), VifField("USB4_Host_Is_Standalone_AIC", 1)})},
                   {VifField("USB4_Dock", 1)}) +
           Component({TextField("Port_Label", "Upstream"), VifField("USB4_Router_Index", 0), VifField("USB4_Lane_0_Adapter", 1),
                      VifField("USB4_UFP_Supported", 1), VifField("USB4_DFP_Supported", 0), VifField("USB4_Num_Retimers", 1)}) +
           Component({VifField("USB4_Router_Index", 0), VifField("USB4_Lane_0_Adapter", 3), VifField("USB4_DFP_Supported", 1),
                      VifField("USB4_Num_Retimers", 2)}) +
           Component({VifField("USB4_Router_Index", 1), VifField("USB4_Lane_0_Adapter", 1), VifField("USB4_DFP_Supported", 1),
                      VifField("USB4_Num_Retimers", 3)});
}

TEST_F(VIFLookups, BaseReadersTakeNumbersAndTextsAndNoteWhatIsMissing)
{
    const CVendorInfoFile& vif =
        Vif(Component({VifField("USB4_UFP_Supported", 1), "<vif:USB4_DFP_Supported value=\"true\"/>",
                       TextField("Port_Label", "Rear"), "<vif:USB4_Num_Retimers value=\"12\"><vif:Text>twelve</vif:Text></vif:USB4_Num_Retimers>"}));
    const pugi::xml_node component = vif.GetComponent(1);
    EXPECT_EQ(getVIFNumericValue(vif, "vif:USB4_UFP_Supported", component), 1u);
    EXPECT_EQ(getVIFNumericValue(vif, "vif:USB4_DFP_Supported", component), 1u) << "\"true\" reads 1";
    EXPECT_EQ(getVIFStringValue(vif, "vif:Port_Label", component)->std_string(), "Rear");
    EXPECT_EQ(getVIFStringValue(vif, "vif:USB4_Num_Retimers", component)->std_string(), "12")
        << "a numeric field's text is its value attribute";

    EXPECT_FALSE(getVIFNumericValue(vif, "vif:Port_Label", component));
    EXPECT_EQ(StatusOf("vif:Port_Label is not a numeric field."), TEST_STATUS_PASS);

    EXPECT_FALSE(getVIFNumericValue(vif, "vif:USB4_Router_Index", component));
    EXPECT_TRUE(Logged("Field vif:USB4_Router_Index not found:    VIF: "));
    EXPECT_TRUE(Logged("    Node: /vif:VIF/vif:Component\n"));
    EXPECT_FALSE(getVIFStringValue(vif, "vif:Port_Label", pugi::xml_node()));
}

TEST_F(VIFLookups, ComponentFieldsByExactName)
{
    const CVendorInfoFile& vif = Vif(Dock());
    EXPECT_EQ(getVIFComponentNumericValue(vif, 2, "vif:USB4_Lane_0_Adapter", TEST_STATUS_FAIL), 3u);
    EXPECT_FALSE(getVIFComponentNumericValue(vif, 0, "vif:USB4_Lane_0_Adapter", TEST_STATUS_FAIL));
    EXPECT_EQ(StatusOf("Unable to find field in VIF component: vif:USB4_Lane_0_Adapter"), TEST_STATUS_FAIL);
    EXPECT_FALSE(getVIFComponentNumericValue(vif, 2, "vif:USB4_Lane_0", TEST_STATUS_PASS)) << "a prefix is no match";
    EXPECT_EQ(StatusOf("Unable to find field in VIF component: vif:USB4_Lane_0\n").value_or(TEST_STATUS_PASS),
              TEST_STATUS_PASS);
    EXPECT_NE(ThrownText([&] { getVIFComponentNumericValue(vif, 1, "vif:Port_Label", TEST_STATUS_PASS); }), "");
}

// A field, the place it is looked for, the value or the error note written.
TEST_F(VIFLookups, IndexReadersGiveTheValueOrAnErrorNote)
{
    const CVendorInfoFile& vif = Vif(Dock());
    EXPECT_EQ(getVIFNumericValueForRouter(vif, 1, "vif:USB4_Router_ID"), 9u);
    EXPECT_FALSE(getVIFNumericValueForRouter(vif, 2, "vif:USB4_Router_ID"));
    EXPECT_EQ(StatusOf("VIF Field: Unable to find Router field vif:USB4_Router_ID for router index 2"),
              TEST_STATUS_ERROR);

    EXPECT_EQ(getVIFNumericValueForPort(vif, 3, "vif:USB4_Num_Retimers"), 3u);
    EXPECT_FALSE(getVIFNumericValueForPort(vif, 0, "vif:USB4_Num_Retimers"));
    EXPECT_EQ(StatusOf("VIF Field: Unable to find port field vif:USB4_Num_Retimers for index 0"), TEST_STATUS_ERROR);

    EXPECT_EQ(getVIFNumericValueForRouterPort(vif, 0, 1, "vif:USB4_Lane_0_Adapter"), 3u);
    EXPECT_EQ(getVIFNumericValueForRouterPort(vif, 1, 0, "vif:USB4_Num_Retimers"), 3u);
    EXPECT_FALSE(getVIFNumericValueForRouterPort(vif, 0, 2, "vif:USB4_Lane_0_Adapter"));
    EXPECT_EQ(StatusOf("VIF Field: Unable to find Adapter component for router index 0 port index 2 while looking "
                       "for field vif:USB4_Lane_0_Adapter"),
              TEST_STATUS_ERROR);
}

TEST_F(VIFLookups, TheUpstreamFacingPortsField)
{
    EXPECT_EQ(getVIFUFPNumericValue(Vif(Dock()), "vif:USB4_Num_Retimers"), 1u);

    // DFP-only components before the UFP are passed over.
    const std::string dfp = Component({VifField("USB4_DFP_Supported", 1)});
    const std::string ufp = Component({VifField("USB4_UFP_Supported", 1), VifField("USB4_Num_Retimers", 4)});
    EXPECT_EQ(getVIFUFPNumericValue(Vif(dfp + dfp + ufp), "vif:USB4_Num_Retimers"), 4u);

    const std::string both = Component({VifField("USB4_UFP_Supported", 1), VifField("USB4_DFP_Supported", 1)});
    EXPECT_EQ(ThrownText([&] { getVIFUFPNumericValue(Vif(both + ufp), "vif:USB4_Num_Retimers"); }),
              "Port is both a USB4 UFP and USB4 DFP.  Product is not a USB4 Hub or USB4 Peripheral.");
    EXPECT_NE(ThrownText([&] { getVIFUFPNumericValue(Vif(dfp + ufp), "vif:USB4_Lane_0_Adapter"); })
                  .find("Couldn't find vif:USB4_Lane_0_Adapter field on Upstream Facing Port.\n    VIF: "),
              std::string::npos);
}

TEST_F(VIFLookups, DataRolesAreSetOnlyByAOne)
{
    const CVendorInfoFile& vif =
        Vif(Component({"<vif:Type_C_Can_Act_As_Device value=\"true\"/>", VifField("Type_C_Can_Act_As_Host", 2),
                       TextField("USB4_UFP_Supported", "yes"), VifField("USB4_DFP_Supported", 1)}));
    const DataPortType type = GetDataPortTypeFromVif(vif, 1u);
    EXPECT_TRUE(type.canActAsDevice);
    EXPECT_FALSE(type.canActAsHost) << "2 is not 1";
    EXPECT_FALSE(type.usb4Ufp) << "no value attribute";
    EXPECT_TRUE(type.usb4Dfp);
    EXPECT_TRUE(Logged("vif:USB4_UFP_Supported is not a numeric field."));
    const DataPortType none = GetDataPortTypeFromVif(vif, pugi::xml_node());
    EXPECT_FALSE(none.canActAsDevice || none.canActAsHost || none.usb4Ufp || none.usb4Dfp);
}

struct Classification {
    const char* name;
    std::vector<std::string> components;
    bool usb3Peripheral, usb3Hub, usb3Host, usb4Peripheral, usb4Hub, usb4Host;
};

std::string Roles(bool device, bool host, bool ufp, bool dfp)
{
    return Component({VifField("Type_C_Can_Act_As_Device", device), VifField("Type_C_Can_Act_As_Host", host),
                      VifField("USB4_UFP_Supported", ufp), VifField("USB4_DFP_Supported", dfp)});
}

const std::string kVIFLookupsDevice = Roles(true, false, false, false);
const std::string kVIFLookupsHost = Roles(false, true, false, false);
const std::string kDual = Roles(true, true, false, false);
const std::string kUfp = Roles(false, false, true, false);
const std::string kDfp = Roles(false, false, false, true);
const std::string kUsb4Dual = Roles(false, false, true, true);

class ProductClass : public VifTest, public ::testing::WithParamInterface<Classification> {};

TEST_P(ProductClass, FollowsTheCounts)
{
    std::string body;
    for (const std::string& component : GetParam().components)
        body += component;
    const CVendorInfoFile& vif = Vif(body);
    EXPECT_EQ(IsUsb3Usb2PeripheralPerVif(vif), GetParam().usb3Peripheral);
    EXPECT_EQ(IsUsb3Usb2HubPerVif(vif), GetParam().usb3Hub);
    EXPECT_EQ(IsUsb3Usb2HostPerVif(vif), GetParam().usb3Host);
    EXPECT_EQ(IsUsb4PeripheralPerVif(vif), GetParam().usb4Peripheral);
    EXPECT_EQ(IsUsb4HubPerVif(vif), GetParam().usb4Hub);
    EXPECT_EQ(IsUsb4HostPerVif(vif), GetParam().usb4Host);
}

const Classification kClasses[] = {
    {"DeviceOnly", {kVIFLookupsDevice}, true, false, false, false, false, false},
    {"DeviceAndHost", {kVIFLookupsDevice, kVIFLookupsHost}, false, true, false, false, false, false},
    {"DeviceAndDualRole", {kVIFLookupsDevice, kDual}, false, false, false, false, false, false},
    {"HostsOnly", {kVIFLookupsHost, kDual}, false, false, true, false, false, false},
    {"Usb4UfpOnly", {kUfp}, false, false, false, true, false, false},
    {"Usb4UfpAndDfps", {kUfp, kDfp, kDfp}, false, false, false, false, true, false},
    {"Usb4DualRolesOnly", {kUsb4Dual, kUsb4Dual}, false, false, false, false, false, true},
    {"Usb4DualRolesAndOneUfp", {kUsb4Dual, kUfp}, false, false, false, false, false, false},
    {"Nothing", {}, false, false, false, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Vif, ProductClass, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VIFLookups, CountsWrapAfter255)
{
    std::string body;
    for (int i = 0; i < 257; ++i)
        body += kVIFLookupsDevice;
    EXPECT_EQ(GetDataPortTypeCountFromVif(Vif(body)).deviceOnly, 1u);
}

TEST_F(VIFLookups, AnAddInCardIsAUsb4HostWithAStandaloneRouter)
{
    const std::string routers = Product({VifRouter({}), VifRouter({VifField("USB4_Host_Is_Standalone_AIC", 1)})});
    EXPECT_TRUE(IsAicPerVif(Vif(routers + kDfp)));
    EXPECT_FALSE(IsAicPerVif(Vif(Product({VifRouter({VifField("USB4_Host_Is_Standalone_AIC", 0)})}) + kDfp)));
    m_State.Clear();
    EXPECT_FALSE(IsAicPerVif(Vif(routers + kUfp))) << "not a USB4 host";
    EXPECT_FALSE(Logged("vif:USB4_Host_Is_Standalone_AIC not found")) << "no router read for a peripheral";
}

TEST_F(VIFLookups, FieldNamesCompareWhole)
{
    const CVendorInfoFile& vif = Vif(Component({VifField("USB4_Num_Retimers", 1)}));
    const CVIFField field = *vif.GetSingleField("vif:USB4_Num_Retimers", vif.GetComponent(1));
    EXPECT_TRUE(FieldHasName(field, "vif:USB4_Num_Retimers"));
    EXPECT_FALSE(FieldHasName(field, "vif:USB4_Num_Retimer"));
    EXPECT_FALSE(FieldHasName(field, "vif:USB4_Num_Retimers "));
    EXPECT_FALSE(FieldHasName(field, "vif:usb4_num_retimers"));
    EXPECT_FALSE(FieldHasName(field, ""));
    CVIFField unnamed = field;
    unnamed.m_name = CSafeString();
    EXPECT_TRUE(FieldHasName(unnamed, "")) << "both empty";
    EXPECT_FALSE(FieldHasName(unnamed, "vif:USB4_Num_Retimers"));
}

} // namespace
