#include "BuskitTestSupport.h"
#include "buskit/DebugCapabilities.h"
#include "buskit/DriverEvent.h"
#include "buskit/UsbHelper.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stand-ins for the xHCI services' objects: the helper only stores and null-tests them.
int servicesObject = 0;
int deviceObject = 0;
CTestServices* const kServices = reinterpret_cast<CTestServices*>(&servicesObject);
CDevice* const kDevice = reinterpret_cast<CDevice*>(&deviceObject);

TEST_F(BuskitTest, HelperWithoutRecordHasNoPointers)
{
    CUsbHelper helper(nullptr);
    helper.SetDevice(kDevice);
    EXPECT_EQ(helper.GetTestServices(), nullptr);
    EXPECT_EQ(helper.GetDevice(), nullptr);
    EXPECT_FALSE(helper.ValidatePointers(false, TEST_STATUS_FAIL));
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].text, "Invalid USB Test input:  test services: NULL, device under test: NULL.");
    EXPECT_EQ(Entries()[0].status, TEST_STATUS_FAIL);
}

TEST_F(BuskitTest, NoUsbInteractionMakesMissingPointersValid)
{
    SetSetting("NoUsbInteraction", "true");
    const CUSBDebugCapabilitiesJanitor mode(true);
    const CUsbHelper helper(nullptr);
    EXPECT_TRUE(helper.ValidatePointers(false, TEST_STATUS_FAIL));
    EXPECT_TRUE(helper.ValidatePointersDUTOptional(false, TEST_STATUS_FAIL));
    EXPECT_TRUE(Entries().empty());
}

TEST_F(BuskitTest, ValidatePointersThrowsAbortWhateverTheStatus)
{
    UsbZelPointers pointers{kServices, nullptr};
    const CUsbHelper helper(&pointers);
    EXPECT_EQ(ThrownStatus([&] { helper.ValidatePointers(true, TEST_STATUS_FAIL); }), TEST_STATUS_ABORT);
    EXPECT_EQ(ThrownText([&] { helper.ValidatePointers(true, TEST_STATUS_FAIL); }),
              "Invalid USB Test input:  test services: set, device under test: NULL.");
    EXPECT_TRUE(Entries().empty());
}

TEST_F(BuskitTest, DeviceIsOptionalForTheServicesOnlyCheck)
{
    UsbZelPointers pointers{kServices, nullptr};
    const CUsbHelper withServices(&pointers);
    EXPECT_TRUE(withServices.ValidatePointersDUTOptional(false, TEST_STATUS_FAIL));
    const CUsbHelper without(nullptr);
    EXPECT_FALSE(without.ValidatePointersDUTOptional(false, TEST_STATUS_WARNING));
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].text, "Invalid USB Test input:  test services: NULL.");
    EXPECT_EQ(Entries()[0].status, TEST_STATUS_WARNING);
    EXPECT_EQ(ThrownStatus([&] { without.ValidatePointersDUTOptional(true, TEST_STATUS_FAIL); }), TEST_STATUS_ABORT);
}

TEST_F(BuskitTest, InitializePointersFillsOutputsAlsoOnFailure)
{
    UsbZelPointers pointers{kServices, nullptr};
    CUsbHelper helper(&pointers);
    CTestServices* services = nullptr;
    CDevice* device = kDevice;
    EXPECT_FALSE(helper.InitializePointers(services, device, false, TEST_STATUS_FAIL));
    EXPECT_EQ(services, kServices);
    EXPECT_EQ(device, nullptr);
    helper.SetDevice(kDevice);
    EXPECT_EQ(pointers.m_pDevice, kDevice);
    EXPECT_TRUE(helper.InitializePointers(services, device, false, TEST_STATUS_FAIL));
    EXPECT_EQ(device, kDevice);
}

struct FailCase {
    const char* name;
    const char* text;
    bool services;
    bool device;
    const char* message;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class PointerFail : public BuskitTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(PointerFail, NamesTheNullPointers)
{
    UsbZelPointers pointers{GetParam().services ? kServices : nullptr, GetParam().device ? kDevice : nullptr};
    const CUsbHelper helper(&pointers);
    helper.LogValidatePointerFail(TEST_STATUS_ABORT, GetParam().text);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].text, GetParam().message);
    EXPECT_EQ(Entries()[0].status, TEST_STATUS_ABORT);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PointerFail,
    ::testing::Values(
        FailCase{"EmptyTextBothNull", "", false, false,
                 "Internal error -- NULL TestServices.\nInternal error -- NULL Device Under Test."},
        FailCase{"TextWithoutNewline", "Cannot run", true, false, "Cannot run\nInternal error -- NULL Device Under Test."},
        FailCase{"TextWithNewline", "Cannot run\n", false, true, "Cannot run\nInternal error -- NULL TestServices."},
        FailCase{"NothingMissing", "Only this", true, true, "Only this"}),
    [](const auto& info) { return std::string(info.param.name); });

struct StallCase {
    const char* name;
    RETURN_CODE code;
    TEST_STATUS firstStatus;
    const char* first;
    const char* second;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StallExpected : public BuskitTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StallExpected, DiagnosticThenCodeText)
{
    SetVerbosity(Diagnostic);
    CUsbHelper helper(nullptr);
    helper.StallExpectedDiagnostic(GetParam().code, TEST_STATUS_WARNING);
    ASSERT_EQ(Entries().size(), 2u);
    EXPECT_EQ(Entries()[0].text, GetParam().first);
    EXPECT_EQ(Entries()[0].status, GetParam().firstStatus);
    EXPECT_EQ(Entries()[1].text, GetParam().second);
    EXPECT_EQ(Entries()[1].status, TEST_STATUS_WARNING);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, StallExpected,
    ::testing::Values(
        StallCase{"Stall", 0x80004008u, TEST_STATUS_PASS, "Request returned a STALL (as expected).", "Stall error."},
        StallCase{"OtherFailure", 0x80004000u, TEST_STATUS_ERROR,
                  "Request was expected to STALL, but failed in another manner. (Status = 0x80004000)",
                  "Transfer timeout."},
        StallCase{"Success", 0x00000000u, TEST_STATUS_ERROR,
                  "Request was expected to STALL, but succeeded instead. (Status = 0x00000000)", "Success."}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProgressCase {
    const char* name;
    unsigned steps;
    unsigned perLine;
    const char* operation;
    const char* output;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class Progress : public BuskitTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(Progress, DotsAndCountLines)
{
    for (unsigned step = 0; step < GetParam().steps; ++step)
        CUsbHelper::OutputProgressMarker(step, GetParam().perLine, GetParam().operation, 0);
    EXPECT_EQ(PrintedText(), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Markers, Progress,
    ::testing::Values(ProgressCase{"DotsOnly", 3, 0, "read", ". . . "},
                      ProgressCase{"SingularAfterFirst", 1, 1, "read", ".  \n1 read\n"},
                      ProgressCase{"DefaultNoun", 2, 1, nullptr, ".  \n1 operation\n.  \n2 operations\n"},
                      ProgressCase{"EveryTenth", 21, 10, "write",
                                   ". . . . . . . . . .  \n10 writes\n. . . . . . . . . .  \n20 writes\n. "}),
    [](const auto& info) { return std::string(info.param.name); });

// A registered helper of another kind.
class OtherHelper : public ZelHelper {
public:
    bool ValidatePointers(bool, TEST_STATUS) const override { return true; }
};

class DerivedUsbHelper : public CUsbHelper {
public:
    DerivedUsbHelper() : CUsbHelper(nullptr) {}
};

TEST_F(BuskitTest, UsbHelperReturnsTheRegisteredUsbHelper)
{
    EXPECT_FALSE(UsbHelperCreated());
    UsbZelPointers pointers{kServices, kDevice};
    InitUsbHelper(&pointers);
    EXPECT_TRUE(UsbHelperCreated());
    EXPECT_EQ(UsbHelper().GetDevice(), kDevice);

    CAppState::Helper(custom_unique_ptr<ZelHelper, ZelHelper>(new DerivedUsbHelper(), &CustomDelete<ZelHelper>));
    EXPECT_TRUE(UsbHelperCreated());
    EXPECT_EQ(UsbHelper().GetDevice(), nullptr);
}

TEST_F(BuskitTest, UsbHelperRefusesAnotherKindOfHelper)
{
    CAppState::Helper(custom_unique_ptr<ZelHelper, ZelHelper>(new OtherHelper(), &CustomDelete<ZelHelper>));
    EXPECT_FALSE(UsbHelperCreated());
    EXPECT_EQ(ThrownText([] { UsbHelper(); }), "INTERNAL ERROR - USB ZelHelper does not exist.");
    EXPECT_EQ(ThrownStatus([] { UsbHelper(); }), TEST_STATUS_ABORT);
}

TEST_F(BuskitTest, RefusalWritesAStackTraceAtDetailedVerbosity)
{
    SetVerbosity(Detailed);
    CAppState::Helper(custom_unique_ptr<ZelHelper, ZelHelper>(new OtherHelper(), &CustomDelete<ZelHelper>));
    EXPECT_EQ(ThrownStatus([] { UsbHelper(); }), TEST_STATUS_ABORT);
    const auto entries = Entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "Printing stack trace.");
    EXPECT_EQ(entries[0].status, TEST_STATUS_ERROR);
    EXPECT_EQ(entries[1].text.rfind("    ", 0), 0u);
}

TEST_F(BuskitTest, ValidatePointerFailNamesThePointersAndStopsTheTest)
{
    UsbZelPointers pointers{kServices, nullptr};
    const CUsbHelper helper(&pointers);
    helper.ValidatePointerFail(TEST_STATUS_ABORT);
    const auto entries = Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].text, "Internal error -- NULL Device Under Test.");
    EXPECT_EQ(entries[0].status, TEST_STATUS_ABORT);
}

TEST_F(BuskitTest, DoLogAssertForwardsTheRow)
{
    const ZelAssertionNumbers numbers[] = {{{"USB", "9", "4"}}};
    const char* const texts[] = {"Requirement."};
    const CUsbHelper helper(nullptr);
    helper.DoLogAssert(0, 0, numbers, texts);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].text, "(USB: 9.4) Requirement.");
    EXPECT_EQ(Entries()[0].status, TEST_STATUS_FAIL);
}

TEST(DriverEvent, WaitsAndQueriesAreNotImplemented)
{
    CDriverEvent event(ZELE_EVENT_MANUAL_RESET);
    bool called = false;
    EXPECT_EQ(event.WaitOnEvent(0), 0x80001000u);
    EXPECT_EQ(event.WaitOnEvent(0xFFFFFFFFu), 0x80001000u);
    EXPECT_EQ(event.GetStatus([&called](unsigned, bool) { called = true; return 0u; }, true), 0x80001000u);
    EXPECT_FALSE(called);
    EXPECT_EQ(CDriverEvent::WaitOnMultipleEvents({&event}, 10, WaitForAll), 0x80001000u);
    EXPECT_EQ(event.SetEvent(), 0u);
    EXPECT_EQ(event.ResetEvent(), 0u);
    EXPECT_EQ(event.GetImplStruct(), nullptr);
    EXPECT_EQ(event.GetLengthTransfered(), 0u);
}

// What the driver stand-in finishes later reaches the waiter once (auto reset)
// or until reset (manual reset); the status query decodes its status.
TEST(DriverEvent, ACompletedEventAnswersItsStatus)
{
    CDriverEvent automatic(ZELE_EVENT_AUTO_RESET);
    automatic.Complete(0);
    EXPECT_EQ(automatic.GetStatus([](unsigned status, bool) { return status | 0x10u; }, false), 0x10u);
    EXPECT_EQ(automatic.WaitOnEvent(100), 0u);
    EXPECT_EQ(automatic.WaitOnEvent(100), 0x80001000u);

    CDriverEvent manual;
    manual.InitializeManualReset(ZELE_EVENT_MANUAL_RESET);
    manual.Complete(0x80004008u);
    EXPECT_EQ(manual.WaitOnEvent(0), 0x80004008u);
    EXPECT_EQ(manual.WaitOnEvent(0), 0x80004008u);
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitOnEvent(0), 0x80001000u);
}

// A wait takes an auto-reset event's signal, not its status: the completed
// request's status stays readable until the event is reset or re-armed.
TEST(DriverEvent, TheStatusOutlivesTheWait)
{
    CDriverEvent event(static_cast<ZELE_EventType>(2));
    event.Complete(0x00000404u);
    EXPECT_EQ(event.WaitOnEvent(500), 0x00000404u);
    EXPECT_EQ(event.WaitOnEvent(0), 0x80001000u);
    EXPECT_EQ(event.GetStatus([](unsigned status, bool) { return status & 0xFFFFFFu; }, false), 0x404u);
    event.Initialize(ZELE_EVENT_AUTO_RESET);
    EXPECT_EQ(event.GetStatus(nullptr, false), 0x80001000u);
}

} // namespace
