// What a TBT3-compatible device router shows a TBT3 connection manager and a
// USB4 one, its adapters' TBT3 layout, and its DP OUT adapters' answers to writes.
//
//   [Host]
//     1 |
//   [Device 1]  TBT3-compatible: 2 USB4 ports (lanes 1-4), PCIe up 8, PCIe down 9 and 10,
//               USB3 up 11, DP IN 12, DP OUT 13
#include "LinkBench.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/Capability.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/RouterRegisters.h"

namespace {

using namespace fabric;
using namespace regs;

constexpr std::uint32_t kUsb4Cm = 0x10; // CM USB4 Version 1.0
// Also the highest adapter number of the device, so Shown() uses it as the end of its scan.
constexpr std::uint8_t kDpOut = 13;
// Built on the place where a conforming DP adapter has its capability, so it suits only benches
// whose fault leaves that capability there.
constexpr std::uint16_t kDpCs3 = model::kTbt3DpCapability + ADP_DP_CS_3;

// Fixture with one device that has every adapter kind the tests look at. A test builds it, may
// announce a connection manager version, and then reads adapters through the client.
class Tbt3CmView : public LinkBench
{
protected:
    void BuildDevice(const char* fault = nullptr)
    {
        RouterSpec device;
        device.usb4Ports = 2;
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, device).version(1).tbt3Compatible().withPcie(8).withPcieDown(9)
            .withPcieDown(10).withUsb3(11).withDpIn(12).withDpOut(kDpOut);
        Build(builder, fault);
    }
    // Writes ROUTER_CS_4 with only the version field set, so its other fields become zero. The
    // ASSERT leaves just this helper when it fails, and the calling test goes on.
    void ConnectionManager(std::uint32_t cmVersion)
    {
        ASSERT_TRUE(m_Client->writeDword(kDevice1, Space::Router, 0, ROUTER_CS_4,
                                         fields::Make(ROUTER_CS_4_CM_USB4_VERSION_MASK, cmVersion)));
    }
    // The adapters that answer a read of their ADP_CS_2.
    std::vector<unsigned> Shown()
    {
        std::vector<unsigned> shown;
        // The scan includes numbers 5 to 7, which belong to no adapter of this device, so an
        // answer from one of them would also show up as a mismatch.
        for (unsigned adapter = 1; adapter <= kDpOut; ++adapter)
            if (m_Client->readDword(kDevice1, Space::Adapter, static_cast<std::uint8_t>(adapter), ADP_CS_2))
                shown.push_back(adapter);
        m_Client->take();
        return shown;
    }
};

TEST_F(Tbt3CmView, TheCmUsb4VersionChoosesTheAdaptersShown)
{
    // The two lists are the adapters expected to answer before and after a USB4 connection manager
    // announces itself.
    struct Case
    {
        const char* fault;
        std::vector<unsigned> tbt3;
        std::vector<unsigned> usb4;
    };
    const std::vector<unsigned> all{1, 2, 3, 4, 8, 9, 10, 11, 12, 13};
    // Against the full list this lacks 10, the second PCIe down adapter, and 11, the USB3 one.
    // Those two are hidden from a TBT3 connection manager.
    const std::vector<unsigned> tbt3{1, 2, 3, 4, 8, 9, 12, 13};
    // Hiding lane 1 removes 2 and 4, the second lane of each port. Exposing all PCIe adds 10 but
    // still not 11. In the last row the announcement changes nothing.
    const Case cases[] = {
        {nullptr, tbt3, all},
        {"router.tbt3.lane1_hidden", {1, 3, 8, 9, 12, 13}, all},
        {"router.tbt3.all_pcie_exposed", {1, 2, 3, 4, 8, 9, 10, 12, 13}, all},
        {"router.usb4_cm.tbt3_view_kept", tbt3, tbt3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "conforming");
        BuildDevice(c.fault);
        EXPECT_EQ(Shown(), c.tbt3) << "at reset the view is a TBT3 connection manager's";
        ConnectionManager(kUsb4Cm);
        EXPECT_EQ(Shown(), c.usb4);
        // Clearing the version must bring the first view back, so the choice follows the
        // register's current value and is not latched by the first announcement.
        ConnectionManager(0);
        EXPECT_EQ(Shown(), c.tbt3);
    }
    // The last case ended with version 0, so adapter 11 is hidden here. A hidden adapter answers
    // with an address error instead of staying silent.
    std::vector<Answer> answers = m_Client->read(kDevice1, Space::Adapter, 11, ADP_CS_2);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers.front().is(EventCode::ERR_ADDR));
}

TEST_F(Tbt3CmView, LaneHopIdsAndPathEntriesFollowTheirFaults)
{
    BuildDevice();
    EXPECT_EQ(Field(kDevice1, 1, ADP_CS_5, ADP_CS_5_MAX_INPUT_HOPID_MASK), model::kLaneMaxHopId);
    // A path entry takes two dwords, so the entry of HopID n starts at dword 2 * n, and 2 * 9 is
    // the start of HopID 9's entry.
    EXPECT_TRUE(m_Client->readDword(kDevice1, Space::Path, 1, 2 * 9));

    BuildDevice("router.lane.small_hop_ids");
    EXPECT_EQ(Field(kDevice1, 1, ADP_CS_5, ADP_CS_5_MAX_INPUT_HOPID_MASK), 10u);

    BuildDevice("router.path.entries_missing");
    // These two reads sit on either side of the cut: dword 17 is the last of HopID 8's entry and
    // still answers, while dword 18 is the first of HopID 9's and does not.
    EXPECT_TRUE(m_Client->readDword(kDevice1, Space::Path, 1, 2 * 8 + 1));
    EXPECT_FALSE(m_Client->readDword(kDevice1, Space::Path, 1, 2 * 9));
    EXPECT_TRUE(m_Client->readDword(kDevice1, Space::Path, 8, 2 * 8)) << "lane adapters only";
}

TEST_F(Tbt3CmView, DpOutAdaptersKeepBit8AndAnswerWritesAt10h)
{
    BuildDevice();
    const std::uint32_t before = Read(kDevice1, kDpOut, kDpCs3);
    // The XOR flips bit 8 whatever its value was, so the write is a real attempt to change it. It
    // has to be answered even though the bit stays as it was.
    EXPECT_TRUE(m_Client->writeDword(kDevice1, Space::Adapter, kDpOut, kDpCs3, before ^ ADP_DP_CS_3_BIT_8));
    EXPECT_EQ(Read(kDevice1, kDpOut, kDpCs3), before) << "the change is ignored";
    EXPECT_TRUE(m_Client->writeDword(kDevice1, Space::Adapter, kDpOut, 0x10, before));

    BuildDevice("router.dp_out.bit8_write_breaks_reads");
    // The order matters: the write that keeps bit 8 goes first, because once the bit has been
    // flipped the register no longer answers reads. `before` comes from the conforming bench
    // above.
    EXPECT_TRUE(m_Client->writeDword(kDevice1, Space::Adapter, kDpOut, kDpCs3, before));
    EXPECT_TRUE(m_Client->readDword(kDevice1, Space::Adapter, kDpOut, kDpCs3)) << "a write keeping bit 8 is harmless";
    EXPECT_TRUE(m_Client->writeDword(kDevice1, Space::Adapter, kDpOut, kDpCs3, before ^ ADP_DP_CS_3_BIT_8));
    EXPECT_FALSE(m_Client->readDword(kDevice1, Space::Adapter, kDpOut, kDpCs3));

    BuildDevice("router.dp_out.write_10h_unanswered");
    // The same write was answered on the conforming bench, so the missing answer is due to the
    // fault.
    EXPECT_FALSE(m_Client->writeDword(kDevice1, Space::Adapter, kDpOut, 0x10, before));
}

TEST_F(Tbt3CmView, DpCapabilitiesLieAt39hAndLanesCountTheirTbt3Buffers)
{
    using fields::Get;
    // Each row gives the address of the DP capability, whether a vendor capability follows it, and
    // the buffer count that a lane reports in its TBT3 field.
    struct Case
    {
        const char* fault;
        std::uint32_t dpCapability;
        bool vsec1;
        std::uint32_t tbt3Buffers;
    };
    // Each fault changes one column against the conforming row, so the other checks also show that
    // it has no side effects there.
    const Case cases[] = {
        {nullptr, model::kTbt3DpCapability, false, model::kLaneTotalBuffers},
        {"router.dp.capability_misplaced", model::kProtocolCapability, false, model::kLaneTotalBuffers},
        {"router.dp.vsec1_present", model::kTbt3DpCapability, true, model::kLaneTotalBuffers},
        {"router.lane.tbt3_buffers_differ", model::kTbt3DpCapability, false, model::kLaneTotalBuffers - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "conforming");
        BuildDevice(c.fault);
        // The TBT3 count in ADP_CS_3 is compared per row, while ADP_CS_4 must hold
        // kLaneTotalBuffers in every row. The buffer fault is thus visible as a disagreement
        // between the two registers.
        EXPECT_EQ(Get(Read(kDevice1, 1, ADP_CS_3), ADP_CS_3_TBT3_TOTAL_BUFFERS_MASK), c.tbt3Buffers);
        EXPECT_EQ(Get(Read(kDevice1, 1, ADP_CS_4), ADP_CS_4_TOTAL_BUFFERS_MASK), model::kLaneTotalBuffers);
        for (const std::uint8_t dp : {std::uint8_t{12}, kDpOut}) {
            EXPECT_EQ(Get(Read(kDevice1, dp, ADP_CS_1), ADP_CS_1_NEXT_CAP_MASK), c.dpCapability);
            // The header is read at the address the row expects, which the line above has just
            // compared with the adapter's own pointer.
            const std::uint32_t header = Read(kDevice1, dp, static_cast<std::uint16_t>(c.dpCapability));
            EXPECT_EQ(Get(header, CAP_ID_MASK), 4u);
            const std::uint32_t next = Get(header, CAP_NEXT_MASK);
            EXPECT_EQ(next != 0, c.vsec1);
            // A next pointer of zero ends the list, so there is a header to read only when another
            // capability follows.
            if (next != 0) {
                EXPECT_EQ(Get(Read(kDevice1, dp, static_cast<std::uint16_t>(next)), VSEC_ID_MASK), 1u);
            }
        }
        // Adapter 8 is the PCIe up adapter. Its capability stays at the usual address in every
        // row, so the different place applies to the DP adapters and not to all protocol adapters.
        EXPECT_EQ(Get(Read(kDevice1, 8, ADP_CS_1), ADP_CS_1_NEXT_CAP_MASK), model::kProtocolCapability) << "PCIe stays";
    }
}

} // namespace
