// The sideband channel through the mailbox of a port's USB4 port capability:
// its own registers, its link partner's and the re-timers', counted from the
// accessing port; re-timer counting and the invalid-index check beside the
// router that answers every index; port operations and their results.
#include "LinkBench.h"
#include "benchsim/RegisterFields.h"

namespace {

using namespace fabric;
using namespace regs;
using fields::Get;
using fields::Make;

constexpr std::uint8_t kVendorIdRegister = 0;
constexpr std::uint8_t kProductIdRegister = 1;
constexpr std::uint8_t kOpcodeRegister = 8;
constexpr std::uint8_t kMetadataRegister = 9;
constexpr std::uint32_t kEnum = 0x4D554E45;    // "ENUM"
constexpr std::uint32_t kNotCmd = 0x444D4321;  // "!CMD"
constexpr std::uint32_t kUnknown = 0x44434241; // "ABCD"
constexpr unsigned kMaxRetimers = 6;

struct Result {
    bool noResponse = false;
    bool failed = false;
    bool pending = false;
    std::uint32_t length = 0;
    std::uint32_t data = 0;
};

class Sideband : public LinkBench
{
protected:
    //   [Host]
    //     1 |  the re-timers given
    //   [Device 1]
    void BuildLink(unsigned retimers, const char* fault = nullptr, unsigned version = 1)
    {
        LinkSpec link;
        link.retimers = retimers;
        Build(BenchBuilder().host().version(version).device(0, 1).version(version).link(link), fault);
    }

    // One 4-byte access from lane 0 adapter `adapter` of `route`.
    Result Access(const Route& route, std::uint8_t adapter, std::uint8_t reg, std::uint32_t target,
                  unsigned index = 0, std::optional<std::uint32_t> write = std::nullopt, std::uint32_t length = 4)
    {
        if (write) {
            EXPECT_TRUE(m_Client->writeDword(route, Space::Adapter, adapter, kSidebandDataDword, *write));
        }
        const std::uint32_t mailbox = Make(PORT_CS_1_ADDRESS_MASK, reg) | Make(PORT_CS_1_LENGTH_MASK, length) |
                                      Make(PORT_CS_1_TARGET_MASK, target) |
                                      Make(PORT_CS_1_RETIMER_INDEX_MASK, index) | (write ? PORT_CS_1_WNR : 0) |
                                      PORT_CS_1_PND;
        EXPECT_TRUE(m_Client->writeDword(route, Space::Adapter, adapter, kSidebandMailboxDword, mailbox));
        const std::uint32_t status = Read(route, adapter, kSidebandMailboxDword);
        return {(status & PORT_CS_1_NR) != 0, (status & PORT_CS_1_RC) != 0, (status & PORT_CS_1_PND) != 0,
                Get(status, PORT_CS_1_LENGTH_MASK), Read(route, adapter, kSidebandDataDword)};
    }

    // Reads Metadata of re-timers 1, 2, ... until one gives no response.
    unsigned CountRetimers(const Route& route, std::uint8_t adapter)
    {
        for (unsigned i = 1; i <= kMaxRetimers; ++i)
            if (Access(route, adapter, kMetadataRegister, SB_TARGET_RETIMER, i).noResponse)
                return i - 1;
        return kMaxRetimers;
    }
};

struct CountCase {
    unsigned retimers;
    const char* fault;
    unsigned counted;
};

TEST_F(Sideband, ReTimersAnswerByTheirIndexAndNothingPastThem)
{
    const CountCase cases[] = {
        {0, nullptr, 0},
        {1, nullptr, 1},
        {2, nullptr, 2},
        {6, nullptr, 6},
        {0, "router.sideband.answers_nonzero_index", 6},
        {1, "router.sideband.answers_nonzero_index", 6},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.retimers) + " re-timers, " + (c.fault ? c.fault : "conforming"));
        BuildLink(c.retimers, c.fault);
        EXPECT_EQ(CountRetimers(kHost, 1), c.counted);
        EXPECT_EQ(CountRetimers(kDevice1, 1), c.counted);
    }
}

// The link partner answers an addressed transaction with index 0 and no
// other: an access to index 7 neither answers nor lands.
TEST_F(Sideband, AnAccessToAnIndexPastTheReTimersNeitherAnswersNorLands)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.sideband.answers_nonzero_index"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        BuildLink(0, fault);
        ASSERT_FALSE(Access(kHost, 1, kMetadataRegister, SB_TARGET_RETIMER, 0, 0x11111111).noResponse);
        const Result read = Access(kHost, 1, kMetadataRegister, SB_TARGET_RETIMER, 7);
        const Result write = Access(kHost, 1, kMetadataRegister, SB_TARGET_RETIMER, 7, 0x22222222);
        const Result after = Access(kHost, 1, kMetadataRegister, SB_TARGET_RETIMER, 0);
        EXPECT_EQ(read.noResponse, !fault);
        EXPECT_EQ(write.noResponse, !fault);
        EXPECT_FALSE(after.noResponse);
        EXPECT_EQ(after.data, fault ? 0x22222222u : 0x11111111u);
        EXPECT_EQ(Access(kHost, 1, kMetadataRegister, SB_TARGET_PARTNER).data, after.data)
            << "index 0 reaches the link partner";
    }
}

TEST_F(Sideband, EachPortSeesItsOwnRegistersItsPartnersAndTheReTimersInItsOrder)
{
    BuildLink(2);
    const Result host = Access(kHost, 1, kProductIdRegister, SB_TARGET_ROUTER);
    const Result device = Access(kHost, 1, kProductIdRegister, SB_TARGET_PARTNER);
    const Result retimer = Access(kHost, 1, kVendorIdRegister, SB_TARGET_RETIMER, 1);
    EXPECT_EQ(host.data, model::kHostRouterProductId);
    EXPECT_EQ(device.data, model::kDeviceRouterProductId);
    EXPECT_EQ(retimer.data, model::kRetimerVendorId);
    EXPECT_FALSE(host.pending || device.pending || retimer.pending) << "the router clears Pending when done";
    EXPECT_EQ(host.length, 4u);

    // The host's first re-timer is the device's second.
    Access(kHost, 1, kMetadataRegister, SB_TARGET_RETIMER, 1, 0xA1);
    Access(kHost, 1, kMetadataRegister, SB_TARGET_RETIMER, 2, 0xA2);
    EXPECT_EQ(Access(kDevice1, 1, kMetadataRegister, SB_TARGET_RETIMER, 1).data, 0xA2u);
    EXPECT_EQ(Access(kDevice1, 1, kMetadataRegister, SB_TARGET_RETIMER, 2).data, 0xA1u);
    // A write to the port's own registers is what the partner reads of it.
    Access(kDevice1, 1, kMetadataRegister, SB_TARGET_ROUTER, 0, 0xB0);
    EXPECT_EQ(Access(kHost, 1, kMetadataRegister, SB_TARGET_PARTNER).data, 0xB0u);
}

TEST_F(Sideband, APortWithoutALinkAnswersOnlyForItself)
{
    BuildLink(0);
    // Adapter 3 of the host has nothing connected.
    EXPECT_FALSE(Access(kHost, 3, kVendorIdRegister, SB_TARGET_ROUTER).noResponse);
    EXPECT_TRUE(Access(kHost, 3, kVendorIdRegister, SB_TARGET_PARTNER).noResponse);
    EXPECT_TRUE(Access(kHost, 3, kVendorIdRegister, SB_TARGET_RETIMER, 0).noResponse);
    // Neither re-timer target of a cable: the bench's cables are passive.
    EXPECT_TRUE(Access(kHost, 1, kVendorIdRegister, 6).noResponse);
    EXPECT_TRUE(Access(kHost, 1, kVendorIdRegister, 7).noResponse);
}

TEST_F(Sideband, AnAccessLongerThanARegisterFailsWithItsResultCode)
{
    BuildLink(0);
    const Result result = Access(kHost, 1, kMetadataRegister, SB_TARGET_PARTNER, 0, std::nullopt, 65);
    EXPECT_TRUE(result.failed);
    EXPECT_FALSE(result.noResponse);
    EXPECT_FALSE(Access(kHost, 1, kMetadataRegister, SB_TARGET_PARTNER, 0, std::nullopt, 64).failed);
}

struct OperationCase {
    const char* name;
    std::uint32_t target;
    unsigned index;
    std::uint32_t opcode;
    std::uint32_t result;
};

TEST_F(Sideband, APortOperationLeavesItsResultInTheOpcodeRegister)
{
    const OperationCase cases[] = {
        {"enumerate re-timers on the router", SB_TARGET_ROUTER, 0, kEnum, 0},
        {"enumerate re-timers on the partner", SB_TARGET_PARTNER, 0, kEnum, 0},
        {"unknown operation", SB_TARGET_ROUTER, 0, kUnknown, kNotCmd},
        {"an operation on a re-timer", SB_TARGET_RETIMER, 1, kEnum, kNotCmd},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildLink(1);
        ASSERT_FALSE(Access(kHost, 1, kOpcodeRegister, c.target, c.index, c.opcode).noResponse);
        EXPECT_EQ(Access(kHost, 1, kOpcodeRegister, c.target, c.index).data, c.result);
    }
}

// A version 2 router announces each finished access on the port's adapter.
TEST_F(Sideband, AVersion2RouterNotifiesThatTheAccessIsDone)
{
    for (unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        BuildLink(0, nullptr, version);
        Access(kDevice1, 1, kVendorIdRegister, SB_TARGET_PARTNER);
        std::vector<Answer> notifications = Take(Answer::Kind::Notification);
        std::erase_if(notifications, [](const Answer& a) { return !a.is(EventCode::POP_CMPLT); });
        ASSERT_EQ(notifications.size(), version == 2 ? 1u : 0u);
        if (version == 2) {
            EXPECT_EQ(notifications[0].route, kDevice1);
            EXPECT_EQ(notifications[0].notification.eventInfo, 1u);
        }
    }
}

} // namespace
