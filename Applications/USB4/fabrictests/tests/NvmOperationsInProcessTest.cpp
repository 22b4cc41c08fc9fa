// TD 8.014 in the test process, without an analyzer (usage 3): the paths the
// set-up type and the VIF give it (the host router, an add-in card, a hub and a
// device at their upstream-facing port), and the DROM stage's TID and VID
// rules. The suite runs through benchcmd are rows of the expectations list.
//
//   [Host]          set-up 0: the router under test
//     1 |
//   [Hub]           set-up 7: the router under test (its port 3 leads on)
//     3 |
//   [Device]        set-up 13: the router under test, straight below the host
#include "AccessBench.h"
#include "VifSamples.h"

#include "fabrictests/routerops/DromVerification.h"
#include "fabrictests/routerops/RouterOpsTests.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/hostif/HostInterface.h"
#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vifsample;
using routerops::VidSource;
constexpr auto kHasNvm = fabric::NvmSupport::Present;

constexpr std::uint64_t kNvmNoAnalyzer = 3;
constexpr char kNvmModel[] = "USB4 NVM Router";
constexpr unsigned kOtherVendorId = 0x5555;
// A USB Ports Mapping entry with one port.
const std::vector<std::uint8_t> kPortMappingEntry{0x05, 0x0B, 0x01, 0x03, 0x00};

struct NvmPathCase {
    const char* name;
    SETUP_TYPE type;
    bool addInCard;
    unsigned certificationType;
    bool portMapping;
    bool tbt3NotSupported;
    bool tbt3Compatible;
    const char* fault;
    fabric::NvmSupport nvm;
    // The VIF holds the router's VID only where the test must look for it.
    VidSource vidSource;
    bool passes;
    std::vector<const char*> lines;
    std::vector<const char*> absent;
};

class NvmOperationsInProcess : public AccessBenchTest
{
protected:
    bool Run(const NvmPathCase& c)
    {
        fabric::RouterSpec rut;
        rut.version = 2;
        rut.tbt3NotSupported = c.tbt3NotSupported;
        rut.tbt3Compatible = c.tbt3Compatible;
        rut.nvm = c.nvm;
        rut.drom.content.modelName = kNvmModel;
        rut.drom.content.bcdUsb = 0x0420;
        if (c.portMapping)
            rut.drom.content.extraEntries = kPortMappingEntry;
        BenchBuilder builder;
        if (c.type == AN_HOST_DFP1) {
            rut.underTest = true;
            builder.hostInterface(HostInterfaceConfig{}).hostRouter(rut).device(0, 1).version(2);
        } else if (c.type == AN_HUB_UFP2) {
            rut.usb4Ports = 3;
            builder.host().version(2).device(0, 1, rut).device(1, 3).version(2);
        } else {
            builder.host().version(2).device(0, 1, rut);
        }
        if (c.fault)
            builder.fault(c.fault);
        InitOnUnenumerated(builder);
        ClearLog();
        CAppState::Log()->BeginFunction();
        return TD_8_014_NVMOperationsTest(c.type, Vif(c), 0, kNvmNoAnalyzer);
    }

    CVendorInfoFile* Vif(const NvmPathCase& c)
    {
        const unsigned rutVid = fabric::model::kVendorId;
        const bool host = c.type == AN_HOST_DFP1;
        const std::string port =
            Component({VifField("USB4_Supported", 1), VifField("USB4_DFP_Supported", host ? 1 : 0),
                       VifField("USB4_UFP_Supported", host ? 0 : 1), VifField("USB4_Router_Index", 0),
                       VifField("USB4_Lane_0_Adapter", 1)});
        return const_cast<CVendorInfoFile*>(&m_Vifs.Open(
            TextField("Vendor_Name", "Simulated Bench") + TextField("Model_Part_Number", kNvmModel) +
            TextField("TID", "65537") + VifField("Certification_Type", c.certificationType) +
            Product({VifRouter({VifField("USB4_Silicon_VID", c.vidSource == VidSource::Silicon ? rutVid : kOtherVendorId),
                                VifField("USB4_TBT3_VID", rutVid), VifField("USB4_Num_Unused_Adapters", 0), VifField("USB4_Num_DP_IN_Adapters", 0),
                                VifField("USB4_Num_DP_OUT_Adapters", 0),
                                VifField("USB4_Host_Is_Standalone_AIC", c.addInCard ? 1 : 0)})},
                    {VifField("USB4_DROM_Vendor_ID", c.vidSource == VidSource::EndProduct ? rutVid : kOtherVendorId)}) +
            port));
    }

    VifFiles m_Vifs;
};

TEST_F(NvmOperationsInProcess, PartPathsPerSetUpType)
{
    const NvmPathCase cases[] = {
        {"host router, silicon VID whatever the certification type", AN_HOST_DFP1, false, 0, false, false, false, nullptr, kHasNvm,
         VidSource::Silicon, true,
         {"Sector Size: 0x1000 (4096 bytes)", "NVM Set Offset metadata returned: 0x0 (0) (as expected).",
          "UUT is USB4 Host add-in card: NO", "UUT is an not a USB4 Hub or USB4 Device",
          "DROM does not contain a USB Ports Mapping Entry.", "UUT has 0 DP Adapter Entries in DROM."},
         {"when TBT3 is not supported", "despite Router reporting"}},
        {"add-in card without a USB Ports Mapping entry", AN_HOST_DFP1, true, 1, false, false, false, nullptr, kHasNvm,
         VidSource::Silicon, false,
         {"UUT is USB4 Host add-in card: YES",
          "USB4 Hubs and USB4 Host Add-in Cards are required to have a USB Ports Mapping Entry."},
         {}},
        {"add-in card with one", AN_HOST_DFP1, true, 1, true, false, false, nullptr, kHasNvm, VidSource::Silicon, true,
         {"UUT is USB4 Host add-in card: YES", "DROM contains a USB Ports Mapping Entry."},
         {}},
        {"hub certified as an end product", AN_HUB_UFP2, false, 0, true, true, false, nullptr, kHasNvm, VidSource::EndProduct, true,
         {"UUT is a USB4 Hub which is being certified as an End Product. Using vif:USB4_DROM_Vendor_ID",
          "Verified that DROM uses the USB4 Header when TBT3 is not supported.", "USB Ports Mapping Verified."},
         {}},
        {"hub certified as silicon, without a USB Ports Mapping entry", AN_HUB_UFP2, false, 1, false, true, false, nullptr, kHasNvm,
         VidSource::Silicon, false,
         {"UUT is an not a USB4 Hub or USB4 Device",
          "USB4 Hubs and USB4 Host Add-in Cards are required to have a USB Ports Mapping Entry."},
         {}},
        {"device certified as an end product", AN_DEV_UFP1, false, 0, false, true, false, nullptr, kHasNvm, VidSource::EndProduct,
         true,
         {"UUT is a USB4 Device which is being certified as an End Product.", "VID field Verified (0x1234).",
          "DROM does not contain a USB Ports Mapping Entry."},
         {}},
        {"device that reports TBT3 support with the USB4 header", AN_DEV_UFP1, false, 0, false, false, false, nullptr, kHasNvm,
         VidSource::EndProduct, false,
         {"DROM does not use the TBT3 DROM Header despite Router reporting that it is TBT3 Compatible."},
         {}},
        {"device without DROM Read", AN_DEV_UFP1, false, 0, false, true, false, "router.drom.ons", kHasNvm, VidSource::EndProduct,
         false,
         {"8.3.1.2.5.1", "DROM Read operation Not Supported (Operation Not Supported _ONS_ = 1b). Exiting Test..."},
         {"8.3.1.2.5.3", "Vendor Name field"}},
        {"device whose sector size is 0", AN_DEV_UFP1, false, 0, false, true, false, "router.nvm.sector_size_zero", kHasNvm,
         VidSource::EndProduct, false,
         {"Sector Size: 0x0 (0 bytes)", "8.3.1.2.6.2", "NVM Read metadata returned: 0x00000000 (as expected).",
          "Vendor Name field Verified (Simulated Bench)."},
         {"8.3.1.2.6.1"}},
        {"TBT3-compatible device whose TBT3-form DROM carries another UUID", AN_DEV_UFP1, false, 0, false, false, true,
         "router.drom.uuid_mismatch", kHasNvm, VidSource::EndProduct, false,
         {"Verified that DROM uses the TBT3 Header and Router indicates TBT3 Compatibility.",
          "TBT3 DROM UUID is different from the Router Configuration Space UUID.",
          "The UUID in TBT3 DROM shall be the same as the UUID in the Router Configuration Space.",
          "TBT3 VID verified. (VID = 0x1234)", "Verified that the CRC32 in the DROM Header is correct"},
         {"TBT3.6.1"}},
        {"TBT3-compatible device whose TBT3 header carries another vendor ID", AN_DEV_UFP1, false, 0, false, false, true,
         "router.drom.tbt3_vendor_mismatch", kHasNvm, VidSource::EndProduct, false,
         {"Verified TBT3 DROM ID.", "Invalid TBT3 VID:", "TBT3.6.1"},
         {}},
        {"host router without the NVM operations", AN_HOST_DFP1, false, 1, false, false, false, nullptr,
         fabric::NvmSupport::Unsupported, VidSource::Silicon, true,
         {"Get NVM Sector Size Operation Not Supported (Operation Not Supported _ONS_ = 1b). Skipping to Part 4...",
          "TID field verified (65537)."},
         {"NVM Read Verification", "8.3.1.2.6.1"}},
        {"device without the NVM operations", AN_DEV_UFP1, false, 0, false, true, false, nullptr,
         fabric::NvmSupport::Unsupported, VidSource::EndProduct, false,
         {"Get NVM Sector Size Operation Not Supported (Operation Not Supported _ONS_ = 1b). Skipping to Part 4...",
          "8.3.1.2.6.1", "DROM Read Supported"},
         {"NVM Read Verification", "NVM Set Offset Verification"}},
        {"device that implements no NVM", AN_DEV_UFP1, false, 0, false, true, false, nullptr,
         fabric::NvmSupport::NotImplemented, VidSource::EndProduct, true,
         {"Get NVM Sector Size operation Status = 0x2 (NVM Not Implemented)",
          "This product does not implement NVM. Skipping to Part 4...", "DROM Read Supported"},
         {"NVM Read Verification", "Sector Size: 0x"}},
    };
    for (const NvmPathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c), c.passes);
        for (const char* line : c.lines)
            EXPECT_TRUE(Logged(line)) << line;
        for (const char* line : c.absent)
            EXPECT_FALSE(Logged(line)) << line;
    }
}

TEST(NvmDromRules, AVifTidIsDecimalDigitsThatFit32Bits)
{
    struct TidCase {
        const char* text;
        std::optional<std::uint32_t> value;
    };
    const TidCase cases[] = {
        {"42", 42u},         {"0042", 42u}, {"4294967295", 4294967295u}, {"", std::nullopt},
        {"+42", std::nullopt}, {"42 ", std::nullopt}, {"4294967296", std::nullopt}, {"0x2A", std::nullopt},
    };
    for (const TidCase& c : cases)
        EXPECT_EQ(routerops::ParseVifTid(c.text), c.value) << '"' << c.text << '"';
}

TEST(NvmDromRules, OnlyHubsAndDevicesCertifiedAsEndProductsTakeTheDromVendorId)
{
    struct VidCase {
        std::optional<std::uint64_t> certification;
        SETUP_TYPE type;
        VidSource source;
    };
    const VidCase cases[] = {
        {0, AN_HUB_UFP2, VidSource::EndProduct},         {0, AN_DEV_UFP1, VidSource::EndProduct},
        {0, AN_HOST_DFP1, VidSource::Silicon},           {1, AN_HUB_UFP2, VidSource::Silicon},
        {1, AN_DEV_UFP1, VidSource::Silicon},            {std::nullopt, AN_DEV_UFP1, VidSource::Silicon},
    };
    for (const VidCase& c : cases)
        EXPECT_EQ(routerops::ChooseVidSource(c.certification, c.type), c.source) << unsigned(c.type);
    EXPECT_TRUE(routerops::PortMappingRequired(AN_HUB_UFP2, false));
    EXPECT_TRUE(routerops::PortMappingRequired(AN_HOST_DFP1, true));
    EXPECT_FALSE(routerops::PortMappingRequired(AN_DEV_UFP1, false));
}

} // namespace
