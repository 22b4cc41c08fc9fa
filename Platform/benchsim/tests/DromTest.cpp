// A router's DROM as the DROM Read router operation delivers it: both header
// forms with their CRCs, the bench file's "drom", and each DROM fault beside a
// conforming bench, read the way a connection manager reads it.
#include <gtest/gtest.h>


#include <fstream>
#include <sstream>
#include <string>

#include "RouterClient.h"
#include "WorkingDirectory.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Crc32c.h"
#include "benchsim/fabric/Drom.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/OperationValues.h"
#include "benchsim/file/BenchFile.h"
#include "groundwork/ByteOrder.h"

namespace {

using namespace fabric;
using namespace regs;
using fields::Get;
using fields::Make;

const Route kDromHost{};
const Route kDromDevice1{1};

// What a DROM retrieval saw, read 16 dwords at a time as far as the header's size says.
struct Retrieved {
    bool notSupported = false;
    bool metadataEchoed = true;
    bool shortRead = false;
    std::vector<std::uint8_t> bytes;
    std::size_t header = 0;
    std::size_t dataLength = 0;
};

Retrieved Retrieve(RouterClient& client, const Route& route)
{
    Retrieved got;
    std::uint32_t index = 0; // in dwords
    std::size_t size = 4 * 16;
    while (got.bytes.size() < size) {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(16, (size - got.bytes.size() + 3) / 4));
        const std::uint32_t metadata = Make(DROM_ADDRESS_MASK, index) | Make(DROM_SIZE_MASK, count);
        const OperationResult result = client.operation(route, RouterOpcode::DromRead, metadata);
        EXPECT_TRUE(result.completed);
        if (result.notSupported()) {
            got.notSupported = true;
            return got;
        }
        EXPECT_EQ(result.status(), 0u);
        const std::uint32_t delivered = Get(result.metadata, DROM_SIZE_MASK);
        got.metadataEchoed = got.metadataEchoed && Get(result.metadata, DROM_ADDRESS_MASK) == index;
        got.shortRead = got.shortRead || delivered != count;
        for (std::uint32_t k = 0; k < delivered; ++k) {
            std::uint8_t dword[4];
            byteorder::PutLe<std::uint32_t>(dword, result.data[k]);
            got.bytes.insert(got.bytes.end(), dword, dword + 4);
        }
        if (index == 0) {
            const bool tbt3 = got.bytes[DROM_UUID_CRC8] != 0;
            got.header = tbt3 ? kDromTbt3HeaderBytes : kDromUsb4HeaderBytes;
            const std::uint16_t length = byteorder::GetLe<std::uint16_t>(&got.bytes[DROM_DATA_LENGTH]);
            got.dataLength = tbt3 ? length : (length & DROM_USB4_DATA_LENGTH_MASK);
            size = DROM_DATA_START + got.dataLength;
        }
        if (delivered == 0)
            break;
        index += delivered;
    }
    got.bytes.resize(std::min(got.bytes.size(), size));
    return got;
}

// What walking the entries meets, never reading past the DROM.
struct Walk {
    std::string vendorName;
    std::string modelName;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::vector<std::uint8_t> unusedAdapters;
    bool zeroLengthEntry = false;
    bool unterminatedName = false;
};

Walk WalkEntries(const Retrieved& drom)
{
    Walk walk;
    const std::vector<std::uint8_t>& bytes = drom.bytes;
    for (std::size_t at = drom.header; at + 2 <= bytes.size();) {
        const std::size_t length = bytes[at];
        if (length == 0) {
            walk.zeroLengthEntry = true;
            break;
        }
        const std::size_t end = std::min(at + length, bytes.size());
        const std::uint8_t kind = bytes[at + 1];
        const auto type = static_cast<DromEntryType>(kind & DROM_ENTRY_NUMBER_MASK);
        if (kind & DROM_ENTRY_ADAPTER) {
            if (kind & DROM_ENTRY_ADAPTER_DISABLED)
                walk.unusedAdapters.push_back(kind & DROM_ENTRY_NUMBER_MASK);
        } else if (type == DromEntryType::AsciiVendorName || type == DromEntryType::AsciiModelName) {
            const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at + 2);
            const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(end);
            const auto zero = std::find(first, last, 0);
            walk.unterminatedName = walk.unterminatedName || zero == last;
            (type == DromEntryType::AsciiVendorName ? walk.vendorName : walk.modelName) = std::string(first, zero);
        } else if (type == DromEntryType::ProductDescriptor && end - at >= kDromProductDescriptorBytes) {
            walk.vendorId = byteorder::GetLe<std::uint16_t>(&bytes[at + 4]);
            walk.productId = byteorder::GetLe<std::uint16_t>(&bytes[at + 6]);
        }
        at += length;
    }
    return walk;
}

bool CrcGood(const Retrieved& drom)
{
    const std::uint32_t stored = byteorder::GetLe<std::uint32_t>(&drom.bytes[DROM_DATA_CRC32]);
    return stored == Crc32c(std::span(drom.bytes).subspan(DROM_DATA_START, drom.dataLength));
}

class DromTest : public ::testing::Test
{
protected:
    RouterBench m_Bench;
};

//   [Host] 1 -> [Device 1]     3 -> [Device 0 0 0 0 0 0 3] TBT3
TEST_F(DromTest, TheModelsOwnDromInBothHeaderForms)
{
    m_Bench.make(BenchBuilder().host().device(0, 1).device(0, 3, RouterSpec{}).tbt3());
    const Retrieved usb4 = Retrieve(m_Bench.client(), kDromDevice1);
    ASSERT_EQ(usb4.header, kDromUsb4HeaderBytes);
    EXPECT_EQ(usb4.bytes[DROM_DATA_START], model::kDromUsb4Version);
    EXPECT_GT(usb4.bytes.size(), 64u) << "more than one DROM Read";
    EXPECT_TRUE(usb4.metadataEchoed);
    EXPECT_FALSE(usb4.shortRead);
    EXPECT_TRUE(CrcGood(usb4));
    const Walk usb4Entries = WalkEntries(usb4);
    EXPECT_EQ(usb4Entries.vendorName, model::kDromVendorName);
    EXPECT_EQ(usb4Entries.modelName, model::kDromDeviceModelName);
    EXPECT_EQ(usb4Entries.vendorId, model::kVendorId);
    EXPECT_EQ(usb4Entries.productId, model::kDeviceRouterProductId);
    EXPECT_FALSE(usb4Entries.zeroLengthEntry || usb4Entries.unterminatedName);

    const Retrieved tbt3 = Retrieve(m_Bench.client(), Route{3});
    ASSERT_EQ(tbt3.header, kDromTbt3HeaderBytes);
    EXPECT_EQ(tbt3.bytes[DROM_UUID_CRC8], DromUuidCrc8(std::span(tbt3.bytes).subspan(DROM_UUID, 8)));
    EXPECT_EQ(tbt3.bytes[DROM_DATA_START], model::kDromTbt3Version);
    EXPECT_EQ(byteorder::GetLe<std::uint16_t>(&tbt3.bytes[DROM_TBT3_MODEL_ID]), model::kTbt3ProductId);
    EXPECT_TRUE(CrcGood(tbt3));
    EXPECT_EQ(WalkEntries(tbt3).modelName, model::kDromDeviceModelName);

    const Retrieved host = Retrieve(m_Bench.client(), kDromHost);
    EXPECT_EQ(WalkEntries(host).modelName, model::kDromHostModelName);
}

//   [Host] 1 -> [Device 1] whose DROM marks adapters 3 and 4 unused
TEST_F(DromTest, TheBuilderNamesTheContent)
{
    DromSpec drom;
    drom.content.modelName = "Hub";
    drom.content.unusedAdapters = {3, 4};
    m_Bench.make(BenchBuilder().host().device(0, 1).drom(drom));
    const Walk walk = WalkEntries(Retrieve(m_Bench.client(), kDromDevice1));
    EXPECT_EQ(walk.modelName, "Hub");
    EXPECT_EQ(walk.unusedAdapters, (std::vector<std::uint8_t>{3, 4}));
}

//   [Host] 1 -> [Device 1] whose DROM gives another vendor (an end product's) than the router's
TEST_F(DromTest, TheProductEntryCarriesTheVendorGivenOrWithTheFaultTheRoutersOwn)
{
    constexpr std::uint16_t kEndProductVendor = 0x4242;
    for (const char* fault : {static_cast<const char*>(nullptr), "router.drom.silicon_vendor_id"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        DromSpec drom;
        drom.content.vendorId = kEndProductVendor;
        m_Bench.make(BenchBuilder().host().device(0, 1).drom(drom), fault);
        const Retrieved read = Retrieve(m_Bench.client(), kDromDevice1);
        EXPECT_EQ(WalkEntries(read).vendorId, fault ? model::kVendorId : kEndProductVendor);
        EXPECT_TRUE(CrcGood(read)) << "the DROM is whole either way";
    }
}

TEST(DromBytesTest, TheCrcCoversTheDataLengthFromByte13)
{
    DromContent content;
    content.form = DromForm::Tbt3;
    content.uuid = 0x0123456789ABCDEF;
    content.extraEntries = std::vector<std::uint8_t>(0x1000, 0); // past the USB4 form's 12 bits
    const std::vector<std::uint8_t> bytes = BuildDrom(content, DromOwner{});
    const std::uint16_t length = byteorder::GetLe<std::uint16_t>(&bytes[DROM_DATA_LENGTH]);
    EXPECT_EQ(length, bytes.size() - DROM_DATA_START) << "16 bits in the TBT3 form";
    EXPECT_EQ(byteorder::GetLe<std::uint64_t>(&bytes[DROM_UUID]), 0x0123456789ABCDEFu);
    EXPECT_EQ(byteorder::GetLe<std::uint32_t>(&bytes[DROM_DATA_CRC32]),
              Crc32c(std::span(bytes).subspan(DROM_DATA_START)));

    content.form = DromForm::Usb4;
    EXPECT_THROW((void)BuildDrom(content, DromOwner{}), std::invalid_argument) << "12 bits in the USB4 form";

    // Three data bytes: the CRC sees those and nothing after them.
    const std::uint8_t image[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0xAA, 0xBB};
    EXPECT_EQ(DromDataCrc(image, 3), Crc32c(std::span(image).subspan(DROM_DATA_START, 3)));
    EXPECT_EQ(DromDataCrc(image, 100), Crc32c(std::span(image).subspan(DROM_DATA_START))) << "bounded by the image";
}

//   [Host] 1 -> [Device 1]
TEST_F(DromTest, DromReadRefusesCountsOutsideOneTo16AndFillsPastTheEnd)
{
    m_Bench.make(BenchBuilder().host().device(0, 1));
    EXPECT_EQ(m_Bench.client().operation(kDromDevice1, RouterOpcode::DromRead, Make(DROM_SIZE_MASK, 0)).status(), 1u);
    EXPECT_EQ(m_Bench.client().operation(kDromDevice1, RouterOpcode::DromRead, Make(DROM_SIZE_MASK, 17)).status(), 1u);
    const OperationResult far =
        m_Bench.client().operation(kDromDevice1, RouterOpcode::DromRead, DROM_ADDRESS_MASK | Make(DROM_SIZE_MASK, 2));
    EXPECT_EQ(far.status(), 0u);
    EXPECT_EQ(far.metadata, DROM_ADDRESS_MASK | Make(DROM_SIZE_MASK, 2)) << "echoed";
    EXPECT_EQ(far.data[0], 0xFFFFFFFFu);
    EXPECT_EQ(far.data[1], 0xFFFFFFFFu);
}

struct DromFaultCase {
    const char* name;
    const char* fault;
    Route route;
    bool notSupported;
    bool echoed;
    bool shortRead;
    bool zeroLengthEntry;
    bool unterminatedName;
    bool crcGood;
};

//   [Host] 1 -> [Device 1]
TEST_F(DromTest, EachDromFaultShowsWhereItsCheckLooks)
{
    const DromFaultCase cases[] = {
        {"conforming", nullptr, kDromDevice1, false, true, false, false, false, true},
        {"ONS", "router.drom.ons", kDromDevice1, true, true, false, false, false, true},
        {"ONS spares the host router", "router.drom.ons", kDromHost, false, true, false, false, false, true},
        {"metadata mismatch", "router.drom.metadata_mismatch", kDromDevice1, false, false, false, false, false, true},
        {"short count", "router.drom.short_count", kDromDevice1, false, true, true, false, false, true},
        {"zero-length entry", "router.drom.zero_length_entry", kDromDevice1, false, true, false, true, false, true},
        {"unterminated name", "router.drom.unterminated_name", kDromDevice1, false, true, false, false, true, true},
        {"bad CRC", "router.drom.bad_crc", kDromDevice1, false, true, false, false, false, false},
    };
    for (const DromFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Bench.make(BenchBuilder().host().device(0, 1), c.fault);
        const Retrieved drom = Retrieve(m_Bench.client(), c.route);
        EXPECT_EQ(drom.notSupported, c.notSupported);
        if (c.notSupported)
            continue;
        EXPECT_EQ(drom.metadataEchoed, c.echoed);
        EXPECT_EQ(drom.shortRead, c.shortRead);
        if (c.shortRead)
            continue;
        const Walk walk = WalkEntries(drom);
        EXPECT_EQ(walk.zeroLengthEntry, c.zeroLengthEntry);
        EXPECT_EQ(walk.unterminatedName, c.unterminatedName);
        EXPECT_EQ(CrcGood(drom), c.crcGood);
        EXPECT_EQ(walk.vendorName, model::kDromVendorName);
        if (c.unterminatedName) {
            const std::string name = model::kDromDeviceModelName;
            EXPECT_EQ(std::string(drom.bytes.end() - static_cast<std::ptrdiff_t>(name.size()), drom.bytes.end()), name)
                << "the name runs to the DROM's last byte";
        }
    }
}

std::unique_ptr<Bench> FromFile(const std::string& devices)
{
    // The bench is made from the file at once; the file goes with its folder.
    const ScratchFolder folder;
    const std::string path = (folder.Path() / "drom-bench.json").string();
    std::ofstream(path) << R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, "devices": )"
                        << devices << "}";
    return BenchFile::Read(path).buildUnique();
}

//   [Host] 1 -> [Device 1] with the bench file's "drom"
TEST_F(DromTest, TheBenchFileNamesTheContentOrTheBytes)
{
    m_Bench.make(BenchBuilder().host());
    std::unique_ptr<Bench> bench = FromFile(
        R"([{"at": [1], "drom": {"form": "usb4", "vendorName": "Acme", "modelName": "Dock 7", "vendorId": "0x8086",
             "unused": [3, 4], "entries": "0309AA"}}])");
    Fabric& fabric = *bench->find<Fabric>();
    ControlClient control(fabric.hostInterface());
    RouterClient client(control, m_Bench.clock());
    m_Bench.clock().advance(model::kLinkTrainingTime);
    EnumerateBelow(control, fabric);
    Retrieved drom = Retrieve(client, kDromDevice1);
    EXPECT_TRUE(CrcGood(drom));
    const Walk walk = WalkEntries(drom);
    EXPECT_EQ(walk.vendorName, "Acme");
    EXPECT_EQ(walk.modelName, "Dock 7");
    EXPECT_EQ(walk.vendorId, 0x8086);
    EXPECT_EQ(walk.unusedAdapters, (std::vector<std::uint8_t>{3, 4}));
    EXPECT_EQ(std::vector<std::uint8_t>(drom.bytes.end() - 3, drom.bytes.end()),
              (std::vector<std::uint8_t>{3, 9, 0xAA}));

    bench = FromFile(R"([{"at": [1], "drom": "00000000000000000000000000030000"}])");
    Fabric& raw = *bench->find<Fabric>();
    ControlClient rawControl(raw.hostInterface());
    RouterClient rawClient(rawControl, m_Bench.clock());
    m_Bench.clock().advance(model::kLinkTrainingTime);
    EnumerateBelow(rawControl, raw);
    const OperationResult first =
        rawClient.operation(kDromDevice1, RouterOpcode::DromRead, Make(DROM_SIZE_MASK, 5));
    EXPECT_EQ(first.data[3], 0x00000300u) << "the bytes as given";
    EXPECT_EQ(first.data[4], 0xFFFFFFFFu) << "and erased NVM after them";
}

TEST(DromFileTest, BadMembersAreNamed)
{
    const struct {
        const char* drom;
        const char* error;
    } cases[] = {
        {R"({"form": "tbt4"})", "member \"devices[0].drom.form\" must be \"usb4\" or \"tbt3\""},
        {R"({"vendorName": "A\u0001"})", "member \"devices[0].drom.vendorName\" must be printable ASCII"},
        {R"({"colour": 1})", "devices[0].drom"},
        {R"({"unused": [64]})", "devices[0].drom.unused[0]"},
        {R"({"entries": "0"})", "member \"devices[0].drom.entries\" must be an even number of hexadecimal digits"},
        {R"({"modelName": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})",
         "member \"devices[0].drom\" a DROM entry holds at most 253 bytes"},
        {"17", "devices[0].drom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drom);
        try {
            (void)FromFile(std::string(R"([{"at": [1], "drom": )") + c.drom + "}]");
            ADD_FAILURE() << "accepted";
        } catch (const BenchFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
    }
}

} // namespace
