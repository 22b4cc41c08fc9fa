// The host interface register checks on the bench, one wrong field per row:
// a register software can write is set away from its default, a fault plants
// what software cannot; each row's check logs its line and, for defaults,
// requirement 12.6.3.1.3.1 (the version, 12.6.3.1.1.1).
//
//   [Host] host interface of version 1 or 2, 12 rings; host router
#include "PathBench.h"

#include "fabrictests/hostinterface/HostInterfaceRegisterChecks.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"

#include "benchsim/hostif/HostInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a bench with one host interface, makes at most one register field wrong, and runs the
// default, reserved-bit or reset procedure against it. The wrong value comes from a register write
// or from a named bench fault, and the log is then the evidence: how many lines carry the failing
// status, and whether the expected text is among them. The default and reserved-bit suites are
// driven by tables, the reset suite by a flag for a stuck reset bit. The bring-up must come first
// and clear the log, or its lines would enter the counts.
class RegisterChecks : public PathBenchTest
{
protected:
    void InitVersion(std::uint32_t version, const char* fault = nullptr)
    {
        HostInterfaceConfig config;
        config.version = version;
        BenchBuilder builder;
        builder.hostInterface(config).hostRouter();
        if (fault)
            builder.fault(fault);
        InitOn(builder);
        ClearLines();
    }
    // Compares the whole status for equality, so a line counts only when its status is exactly the
    // one asked for.
    std::size_t StatusCount(TEST_STATUS status) const
    {
        std::size_t count = 0;
        for (const PathBenchLine& line : Lines())
            count += line.status == status ? 1 : 0;
        return count;
    }
};

// The checks are given ring 3 in both directions, and the table offsets are worked out for that
// ring. Change the index here and the 3 in the offsets, the shifted ring bit and the expected
// texts must follow.
constexpr RingID kTx3{RingID::TRANSMIT, 3};
constexpr RingID kRx3{RingID::RECEIVE, 3};

struct DefaultRow {
    const char* name;
    std::uint32_t version;
    std::uint32_t offset; // 0: nothing written
    std::uint32_t value;
    const char* fault;
    // Null means the row expects no error line at all.
    const char* line;
};
// Per-ring registers are base plus stride times ring: the raw mode row writes 0x19800 + 32 * 3 =
// 0x19860, the ring size row 0x0000C + 16 * 3 = 0x3C. Cl2BitOfAnotherRing sets bit 2 while ring 3
// is checked, so it expects silence although a bit is set.
const DefaultRow kDefaultRows[] = {
    {"ConformingVersion1", 1, 0, 0, nullptr, nullptr},
    {"ConformingVersion2", 2, 0, 0, nullptr, nullptr},
    {"DisableIsrAutoClear", 1, 0x39864, 1u << 17, nullptr, "Disable ISR Auto-Clear field is 1b (Expected 0b)"},
    {"Cl1BitOfTheRing", 2, 0x39880, 1u << 3, nullptr, "Host Interface CL1 Enable bits:Ring 3 bit is 1b (Expected 0b)"},
    {"Cl2BitOfAnotherRing", 1, 0x39884, 1u << 2, nullptr, nullptr},
    {"TransmitRawMode", 1, 0x19800 + 32 * 3, 1u << 30, nullptr, "Transmit Ring 3: Raw Mode _RAW_ field is 1b (Expected 0b)"},
    {"ReceiveBaseAddress", 2, 0x08000 + 16 * 3, 0x1000, nullptr,
     "Receive Ring 3: Base Address Low field is 1000h (Expected 0h)"},
    {"TransmitRingSize", 1, 0x0000C + 16 * 3, 8, nullptr, "Transmit Ring 3: Ring Size field is 8 (Expected 0)"},
    {"Version41h", 2, 0, 0, "host_interface.version.not_40h", "Host Interface Version field is 41h (Expected 40h)"},
    {"SetOutOfReset", 1, 0, 0, "host_interface.register.default_wrong", "Disable ISR Auto-Clear field is 1b (Expected 0b)"},
};

class RegisterDefaults : public RegisterChecks, public ::testing::WithParamInterface<DefaultRow>
{
};

TEST_P(RegisterDefaults, OneWrongFieldGivesItsLine)
{
    const DefaultRow& row = GetParam();
    InitVersion(row.version, row.fault);
    // Offset 0 doubles as the mark for no write, so a row cannot target the register at offset 0.
    if (row.offset != 0)
        HALWriteHostInterfaceRegister(row.offset, row.value, 0xFFFFFFFF);
    ClearLines();
    (row.version == 1 ? verifyHostInterfaceDefaultsV1 : verifyHostInterfaceDefaultsV2)(kTx3, kRx3);
    // An exact count also catches a check that reports further fields beside the wrong one.
    EXPECT_EQ(StatusCount(TEST_STATUS_ERROR), row.line ? 1u : 0u);
    if (row.line) {
        EXPECT_TRUE(Logged(row.line));
    }
}

// The row name becomes part of the test name, so GoogleTest needs it unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Rows, RegisterDefaults, ::testing::ValuesIn(kDefaultRows),
                         [](const ::testing::TestParamInfo<DefaultRow>& info) { return std::string(info.param.name); });

struct ReservedRow {
    const char* name;
    // Kept apart from checkVersion so that a check can run against an interface of the other
    // version.
    std::uint32_t benchVersion;
    std::uint32_t checkVersion;
    const char* fault;
    const char* line;
};
// The reported value is relative to the field's lowest bit. In 11:31, 0x800 is bit 11 of the field
// and so register bit 22; in 19:27, 0x2 is bit 1 and so register bit 20.
const ReservedRow kReservedRows[] = {
    {"Version1", 1, 1, nullptr, nullptr},
    {"Version2", 2, 2, nullptr, nullptr},
    // A version 2 interface's version field is reserved to a version 1 check.
    {"Version2ReadAsVersion1", 2, 1, nullptr,
     "Host Interface Capabilities Register:Reserved 11:31 field is 0x800 (Expected 0x0)"},
    {"ReceiveControlBit20", 2, 2, "host_interface.register.reserved_set",
     "Receive Ring 3: Receive Descriptor Ring Control Register:Reserved 19:27 field is 0x2 (Expected 0x0)"},
};

class RegisterReservedBits : public RegisterChecks, public ::testing::WithParamInterface<ReservedRow>
{
};

TEST_P(RegisterReservedBits, OneSetFieldFails)
{
    const ReservedRow& row = GetParam();
    InitVersion(row.benchVersion, row.fault);
    (row.checkVersion == 1 ? verifyHostInterfaceReservedBitsV1 : verifyHostInterfaceReservedBitsV2)(GoodCheckFormat(),
                                                                                                  kTx3, kRx3);
    // Reserved bits are counted under the fail status, where the default checks are counted under
    // the error status.
    EXPECT_EQ(StatusCount(TEST_STATUS_FAIL), row.line ? 1u : 0u);
    if (row.line) {
        EXPECT_TRUE(Logged(row.line));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RegisterReservedBits, ::testing::ValuesIn(kReservedRows),
                         [](const ::testing::TestParamInfo<ReservedRow>& info) { return std::string(info.param.name); });

class RegisterReset : public RegisterChecks, public ::testing::WithParamInterface<bool>
{
};

TEST_P(RegisterReset, AStuckResetIsReportedAndRingZeroStillComesBack)
{
    const bool stuck = GetParam();
    InitVersion(1, stuck ? "host_interface.reset.stuck" : nullptr);
    resetHostInterfaceByRSTBit(GoodCheckFormat(), true);
    // Both texts are tested in both runs, so exactly one of the two verdicts has to appear.
    EXPECT_EQ(Logged("RST bit in the Host Interface Reset Register is 1b (Expected 0b)"), stuck);
    EXPECT_EQ(Logged("Verified that the RST bit in the Host Interface Reset Register is 0b."), !stuck);
    // Bit 31 is read at the transmit base with no ring offset, hence ring 0. It is expected in the
    // stuck run too, so a failed reset must not leave the ring disabled.
    EXPECT_NE(HALReadHostInterfaceRegister(0x19800) & (1u << 31), 0u) << "transmit ring 0 enabled again";
}

INSTANTIATE_TEST_SUITE_P(StuckOrNot, RegisterReset, ::testing::Bool());

} // namespace
