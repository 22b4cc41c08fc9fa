// DROM retrieval, CRC and parsing: the device's DROM in both header forms and
// in several reads, each DROM fault of the bench under the three reporting
// modes, and crafted DROMs that end inside a name, a descriptor or a port
// mapping (these run under AddressSanitizer in the sanitizer build).
//
//   [Host]
//     1 |
//   [Device]  its DROM as each test gives it
#include "AccessBench.h"

#include "fabrictests/core/RouterAccess.h"

#include "benchsim/fabric/Drom.h"
#include "benchsim/fabric/FabricSpec.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A USB4-form DROM whose data length covers the entries given.
Bytes Usb4Drom(const Bytes& entries)
{
    // The entries start right after these 16 header bytes. The CRC in bytes 9 to 12 stays zero, so
    // an image built here is not meant for comparing the stored CRC with the computed one.
    Bytes drom(16, 0);
    drom[13] = 1;
    drom.insert(drom.end(), entries.begin(), entries.end());
    // The data length counts from byte 13, not from the start. With no entries it is 16 - 13 = 3;
    // a 304-byte DROM has 291 = 0x123, stored low byte first as 0x23 and 0x01.
    const std::size_t length = drom.size() - 13;
    drom[14] = static_cast<std::uint8_t>(length);
    drom[15] = static_cast<std::uint8_t>(length >> 8);
    return drom;
}

Bytes NameEntry(std::uint8_t type, const std::string& name, bool terminated = true)
{
    // The length byte counts itself, the type byte and the terminator: "ABCD" gives 7, or 6
    // unterminated. It has eight bits, so a terminated name can have at most 252 characters (252 +
    // 3 = 255).
    Bytes entry(name.size() + 2 + (terminated ? 1 : 0), 0);
    entry[0] = static_cast<std::uint8_t>(entry.size());
    entry[1] = type;
    std::copy(name.begin(), name.end(), entry.begin() + 2);
    return entry;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    // a is a copy, so the operands of the caller stay as they were.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RouterDromTest : public AccessBenchTest
{
protected:
    // Builds a new bench on every call, so a test can go through several DROMs in a loop. A null
    // fault leaves the device without one.
    void InitWith(const fabric::DromSpec& spec, const char* fault = nullptr)
    {
        BenchBuilder builder = HostAndDevice();
        builder.drom(spec);
        if (fault != nullptr)
            builder.fault(fault);
        InitOn(builder);
    }
    void InitWithImage(const Bytes& image)
    {
        fabric::DromSpec spec;
        spec.image = image;
        InitWith(spec);
    }
    // Without a form the choice of header is left to the bench. The names and the unused adapters
    // 3 and 4 are the facts the tests look for after parsing.
    static fabric::DromSpec Named(std::optional<fabric::DromForm> form = std::nullopt)
    {
        fabric::DromSpec spec;
        spec.content.form = form;
        spec.content.vendorName = "Acme";
        spec.content.modelName = "Widget";
        spec.content.unusedAdapters = {3, 4};
        return spec;
    }
    // A router holding these bytes as if it had read them.
    static CRouterAccess Holding(const Bytes& drom)
    {
        // Fills the members that a successful retrieval would leave behind, so crafted bytes reach
        // the parser without a bench or the size checks of the retrieval. Without m_dromValid the
        // CRC and print methods would take the DROM as not retrieved.
        CRouterAccess router{RouteString(kDeviceRoute)};
        router.m_drom = drom;
        router.m_dromValid = true;
        return router;
    }
    static std::uint32_t StoredCrc(const CRouterAccess& router)
    {
        // The CRC lies in bytes 9 to 12, lowest byte first. The top byte is cast before the shift
        // because a value of 0x80 or more moved up by 24 bits does not fit in a signed int.
        return router.m_drom[9] | (router.m_drom[10] << 8) | (router.m_drom[11] << 16) |
               (std::uint32_t(router.m_drom[12]) << 24);
    }
};

TEST_F(RouterDromTest, BothHeaderFormsGiveTheSameFacts)
{
    for (fabric::DromForm form : {fabric::DromForm::Usb4, fabric::DromForm::Tbt3}) {
        InitWith(Named(form));
        // A new router for each form, so that no name or adapter list parsed from the first form
        // can pass for a result of the second.
        CRouterAccess router{RouteString(kDeviceRoute)};
        ASSERT_TRUE(router.RetrieveFullDromBuffer(DROM_ERRORS_AS_FAILURES));
        router.PrintDROMData(true);
        EXPECT_STREQ(router.m_vendorName.get(), "Acme");
        EXPECT_STREQ(router.m_modelName.get(), "Widget");
        EXPECT_EQ(router.m_unusedAdapters, (std::vector<std::uint8_t>{3, 4}));
        EXPECT_EQ(router.m_unusedAdapterCount, 2u);
        // Named gives no vendor ID, so the bench supplies it and the test asks just for a value
        // other than zero.
        EXPECT_NE(router.m_vendorId, 0u);
        EXPECT_EQ(router.calcDROMCRC(), StoredCrc(router));
        const bool tbt3 = form == fabric::DromForm::Tbt3;
        EXPECT_TRUE(Logged(tbt3 ? "USB4 with TBT3-Compatible DROM header detected"
                                : "USB4 DROM header detected - not TBT3 compatible"));
        EXPECT_TRUE(Logged("  Adapter Entry for adapter 3: disabled (unused) (AD = 1)"));
        EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
        ClearLog();
    }
}

TEST_F(RouterDromTest, ALongDromTakesSeveralReads)
{
    // Data length 0x123: 304 bytes, read as 16 dwords and then 16, 16, 16 and 12.
    const Bytes drom = Usb4Drom(NameEntry(1, std::string(252, 'A')) + NameEntry(2, std::string(30, 'B')));
    // 16 header bytes, 255 for the first name entry (252 + 3) and 33 for the second (30 + 3) make
    // 304 = 0x130.
    ASSERT_EQ(drom.size(), 0x130u);
    InitWithImage(drom);
    CRouterAccess router{RouteString(kDeviceRoute)};
    ASSERT_TRUE(router.RetrieveFullDromBuffer(DROM_ERRORS_AS_FAILURES));
    EXPECT_EQ(router.m_drom, drom);
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
    // With false the DROM is still parsed: the names checked next are filled in by this call.
    router.PrintDROMData(false);
    EXPECT_EQ(std::string(router.m_vendorName.get()), std::string(252, 'A'));
    EXPECT_EQ(std::string(router.m_modelName.get()), std::string(30, 'B'));
}

TEST_F(RouterDromTest, OperationNotSupportedPerReportingMode)
{
    InitWith(Named(), "router.drom.ons");
    CRouterAccess router{RouteString(kDeviceRoute)};
    // The three modes run in turn on one router. Each returns false; they differ in what is
    // logged: nothing, then a line that leaves the statuses at PASS, then a failure.
    EXPECT_FALSE(router.RetrieveFullDromBuffer(DROM_ERRORS_VERBOSE_ONLY));
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(router.RetrieveFullDromBuffer(DROM_ERRORS_AS_WARNINGS));
    EXPECT_TRUE(Logged("Router at topology ID 0 0 0 0 0 0 1 does not implement DROM (Operation Not Supported _ONS_ = 1b)"));
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
    EXPECT_FALSE(router.RetrieveFullDromBuffer(DROM_ERRORS_AS_FAILURES));
    EXPECT_TRUE(Logged("Router reports DROM Read operation Not Supported despite intially supporting it."));
    EXPECT_TRUE(Logged("8.3.1.2.5.1"));
    EXPECT_EQ(StatusesLogged() & TEST_STATUS_FAIL, TEST_STATUS_FAIL);
    // After a failed retrieval the router holds no DROM, and both methods throw instead of working
    // on an empty buffer.
    EXPECT_THROW(router.calcDROMCRC(), ZelRunTimeException);
    EXPECT_THROW(router.PrintDROMData(false), ZelRunTimeException);
}

TEST_F(RouterDromTest, MetadataThatDoesNotEchoTheRequestIsAFailureOnlyWhenAsked)
{
    InitWith(Named(), "router.drom.metadata_mismatch");
    CRouterAccess router{RouteString(kDeviceRoute)};
    // A mismatch in the echoed metadata does not cost the DROM: the retrieval returns true in both
    // modes, and the mode decides only how the mismatch is reported.
    EXPECT_TRUE(router.RetrieveFullDromBuffer(DROM_ERRORS_AS_WARNINGS));
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
    EXPECT_TRUE(router.RetrieveFullDromBuffer(DROM_ERRORS_AS_FAILURES));
    EXPECT_TRUE(Logged("DROM Read operation returned 0x"));
    EXPECT_TRUE(Logged("8.3.1.2.5.2"));
}

TEST_F(RouterDromTest, AShortCountStillGivesADromFilledWith0x12)
{
    // The fault shortens every read past the first 16 dwords.
    fabric::DromSpec spec;
    // The image has to be longer than the first read of 64 bytes for the fault to act. It is 16 +
    // 255 + 9 = 280 bytes, so 54 dwords are left for later reads.
    spec.image = Usb4Drom(NameEntry(1, std::string(252, 'A')) + NameEntry(2, "Widget"));
    InitWith(spec, "router.drom.short_count");
    CRouterAccess router{RouteString(kDeviceRoute)};
    ASSERT_TRUE(router.RetrieveFullDromBuffer(DROM_ERRORS_AS_FAILURES));
    const auto line = Find("but only");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status, TEST_STATUS_FAIL);
    // Bytes that the short reads did not deliver hold 0x12, and the buffer keeps its full length.
    // The last byte is one of them.
    EXPECT_EQ(router.m_drom.back(), 0x12u);
    // The walk now meets fill bytes where entries should be and still has to come to an end.
    router.PrintDROMData(true);
}

TEST_F(RouterDromTest, AZeroLengthEntryEndsTheWalk)
{
    InitWith(Named(), "router.drom.zero_length_entry");
    CRouterAccess router{RouteString(kDeviceRoute)};
    ASSERT_TRUE(router.RetrieveFullDromBuffer(DROM_ERRORS_AS_FAILURES));
    // A length of zero would not move the walk forward, so it stops there. The vendor name comes
    // before that entry and is kept; the model name after it stays empty.
    router.PrintDROMData(true);
    EXPECT_STREQ(router.m_vendorName.get(), "Acme");
    EXPECT_STREQ(router.m_modelName.get(), "");
    EXPECT_TRUE(Logged("Incorrect entry length = 0"));
}

TEST_F(RouterDromTest, AnUnterminatedNameEndsWithItsEntry)
{
    InitWith(Named(), "router.drom.unterminated_name");
    CRouterAccess router{RouteString(kDeviceRoute)};
    ASSERT_TRUE(router.RetrieveFullDromBuffer(DROM_ERRORS_AS_FAILURES));
    router.PrintDROMData(true);
    // rfind with position 0 tests for a prefix. What follows "Widget" within the entry is left
    // open.
    EXPECT_EQ(std::string(router.m_modelName.get()).rfind("Widget", 0), 0u);
}

TEST_F(RouterDromTest, ABadCrcDoesNotMatchTheComputedOne)
{
    InitWith(Named(), "router.drom.bad_crc");
    CRouterAccess router{RouteString(kDeviceRoute)};
    // Retrieval succeeds in the strictest mode although the CRC is wrong: comparing it with
    // calcDROMCRC is up to the caller.
    ASSERT_TRUE(router.RetrieveFullDromBuffer(DROM_ERRORS_AS_FAILURES));
    EXPECT_NE(router.calcDROMCRC(), StoredCrc(router));
}

TEST_F(RouterDromTest, ASizeTheHeaderCannotHoldOrDromReadCannotAddressIsRefused)
{
    Bytes tooShort(16, 0);
    tooShort[14] = 2; // 15 bytes, below the 16-byte header
    Bytes tooLong(64, 0);
    tooLong[0] = 1; // TBT3 form: all 16 bits count
    tooLong[14] = 0x00;
    // The length is 0x9000, which with the 13 bytes before it claims 36877 bytes. The image itself
    // has 64, so the refusal has to come from the length in the header.
    tooLong[15] = 0x90;
    for (const Bytes& image : {tooShort, tooLong}) {
        InitWithImage(image);
        CRouterAccess router{RouteString(kDeviceRoute)};
        EXPECT_FALSE(router.RetrieveFullDromBuffer(DROM_ERRORS_VERBOSE_ONLY));
        EXPECT_TRUE(Entries().empty());
        EXPECT_FALSE(router.RetrieveFullDromBuffer(DROM_ERRORS_AS_FAILURES));
        // A refused size leaves no partial DROM behind, not even the header that was read to find
        // the length.
        EXPECT_TRUE(router.m_drom.empty());
        EXPECT_EQ(StatusesLogged() & TEST_STATUS_FAIL, TEST_STATUS_FAIL);
        ClearLog();
    }
}

TEST_F(RouterDromTest, TheCrcCoversTheDataLengthFromByte13)
{
    const Bytes drom = Usb4Drom({});
    // Bytes past the data length do not count.
    CRouterAccess router = Holding(drom + Bytes{1, 2, 3, 4});
    // The 3 is the data length of a DROM without entries, covering bytes 13 to 15. The four bytes
    // appended to the held copy must not change the result.
    EXPECT_EQ(router.calcDROMCRC(), fabric::DromDataCrc(drom, 3));
}

// Entries that end early: nothing is read past an entry or the DROM.
TEST_F(RouterDromTest, CraftedEntriesAreReadWithinTheirBounds)
{
    // notLogged is text that would appear if the parser went on past the end of the entry. Null
    // means that the row rules out no text.
    struct Case {
        const char* what;
        Bytes entries;
        const char* logged;
        const char* notLogged;
    };
    // The first byte of an entry is its length and the second its type. The descriptor has three
    // bytes after these, too few for its IDs. The name of length 50 has just two characters before
    // the DROM ends. In 0xC5 bit 7 marks an adapter entry, bit 6 is AD (disabled) and the low six
    // bits give adapter 5.
    const Case cases[] = {
        {"short product descriptor", Bytes{5, 9, 1, 2, 3}, "Product Descriptor", "VID:"},
        {"port mapping cut inside its second port", Bytes{7, 11, 1, 2, 3, 4, 5}, "Port Entry 1.", "Port Entry 2."},
        {"name without terminator", NameEntry(1, "ABCD", false), "ABCD", nullptr},
        {"name longer than the DROM", Bytes{50, 2, 'X', 'Y'}, "XY", nullptr},
        {"adapter entry", Bytes{2, 0xC5}, "Adapter Entry for adapter 5: disabled (unused)", nullptr},
    };
    for (const Case& c : cases) {
        ClearLog();
        CRouterAccess router = Holding(Usb4Drom(c.entries));
        router.PrintDROMData(true);
        EXPECT_TRUE(Logged(c.logged)) << c.what;
        if (c.notLogged != nullptr) {
            EXPECT_FALSE(Logged(c.notLogged)) << c.what;
        }
    }
    // Without printing, a descriptor that is cut short must also leave the IDs at zero rather than
    // filled from the bytes that are there.
    CRouterAccess shortDescriptor = Holding(Usb4Drom(Bytes{5, 9, 1, 2, 3}));
    shortDescriptor.PrintDROMData(false);
    EXPECT_EQ(shortDescriptor.m_vendorId, 0u);
    EXPECT_EQ(shortDescriptor.m_tid, 0u);
    // 0x85 is adapter 5 again with bit 6 clear, so the adapter is in use and stays off the unused
    // list.
    CRouterAccess used = Holding(Usb4Drom(Bytes{2, 0x85}));
    used.PrintDROMData(false);
    EXPECT_TRUE(used.m_unusedAdapters.empty());
}

} // namespace
