// TBT3-compatible routers on the bench: the SPI flash behind the bit-banging
// register of Vendor Specific Capability 1, the capability list, ROUTER_CS_7/8,
// the port regions of VSEC 6, and the operator's change of a link's cable.
#include "LinkBench.h"
#include "benchsim/EventLog.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/BitBangedFlash.h"
#include "benchsim/fabric/Capability.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/fabric/VendorRegisters.h"
#include "benchsim/operator/Operator.h"

namespace {

using namespace fabric;
using namespace regs;
using fields::Get;

// Clocks a read-data command for `address` into the flash and two bytes out of it, as software does
// through the register; `lines` is what each write holds besides the three lines.
std::uint16_t ReadFlashWord(const std::function<void(std::uint32_t)>& write, const std::function<bool()>& dataOut,
                            std::uint16_t address, std::uint32_t lines = VSC1_BIT_BANGING_ENABLE)
{
    // The idle state is clock high and flash deselected. The first three writes lower the clock
    // before they select the flash, so the first rising edge after selection carries the top bit
    // of the command.
    bool clock = true;
    bool selected = false;
    bool dataIn = false;
    // Composes the whole register value from the current line states on each call, so a step
    // changes one variable and then drives. VSC1_FL_CS is inverted: the bit is set while the flash
    // is deselected and clear while it is selected.
    const auto drive = [&] {
        write(lines | (clock ? VSC1_FL_SK : 0) | (selected ? 0 : VSC1_FL_CS) | (dataIn ? VSC1_FL_DI : 0));
    };
    drive();
    clock = false;
    drive();
    selected = true;
    drive();
    // The command goes out as three bytes, each from bit 7 down to bit 0. For address 0x148 they
    // are SPI_READ_DATA, 0x01 and 0x48.
    for (const unsigned byte : {unsigned{SPI_READ_DATA}, unsigned(address >> 8), unsigned(address & 0xFF)})
        for (int bit = 7; bit >= 0; --bit) {
            // The data line is set and driven while the clock is still low, so it is stable before
            // the rising edge that follows.
            dataIn = ((byte >> bit) & 1) != 0;
            drive();
            clock = true;
            drive();
            clock = false;
            drive();
        }
    unsigned bytes[2] = {};
    // Each bit is sampled after the write that raises the clock and before the one that lowers it.
    // The first bit sampled ends up as bit 7, and since a byte starts at zero and takes eight
    // shifts it stays within 0xFF.
    for (unsigned& byte : bytes)
        for (int bit = 0; bit < 8; ++bit) {
            clock = true;
            drive();
            byte = (byte << 1) | (dataOut() ? 1 : 0);
            clock = false;
            drive();
        }
    // Deselecting with the clock low ends the read, so the next call starts with a new command
    // instead of clocking out further bytes.
    selected = false;
    drive();
    // The byte at the lower address becomes the low half: 0x01 at 0x148 and 0xA5 at 0x149 give
    // 0xA501.
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

TEST(BitBangedFlashModel, AReadCommandShiftsTheBytesOutMostSignificantBitFirst)
{
    // The image has one byte for each 16-bit address, and 0xFF fills whatever the test does not
    // set. The bytes at 0xFFFF and 0 make up the wrapped word: 0x3C is read first and 0xC3 second,
    // which gives 0xC33C.
    std::vector<std::uint8_t> image(0x10000, 0xFF);
    image[0x148] = 0x01;
    image[0x149] = 0xA5;
    image[0xFFFF] = 0x3C;
    image[0] = 0xC3;
    BitBangedFlash flash(image);
    flash.powerOn();
    // Here the helper drives the flash model directly. The router tests below pass it lambdas that
    // go through the capability's register instead.
    const auto write = [&flash](std::uint32_t value) { flash.written(value); };
    const auto out = [&flash] { return flash.dataOut(); };
    EXPECT_EQ(ReadFlashWord(write, out, 0x148), 0xA501);
    EXPECT_EQ(ReadFlashWord(write, out, 0xFFFF), 0xC33C) << "the address wraps at the end";
    // The image still holds 0x01 and 0xA5 at this address, so sixteen one bits mean that the
    // output line stayed high and nothing was shifted out.
    EXPECT_EQ(ReadFlashWord(write, out, 0x148, 0), 0xFFFF) << "without Bit Banging Enable the flash is deselected";
    EXPECT_TRUE(flash.dataOut());
    EXPECT_EQ(flash.byteAt(0x148), 0x01) << "reading never changes the contents";
}

// Fixture for router configuration space, with a bench whose device 1 is TBT3-compatible. Tests
// may build more than once, and later reads then go to the newest bench, so anything read earlier
// describes the bench before it.
class Tbt3CompatibleModel : public LinkBench
{
protected:
    // `fault` names the one deviation the bench is built with; null builds a conforming device.
    void BuildCompatible(const char* fault = nullptr)
    {
        BenchBuilder builder;
        // The arguments of device() are the parent router's index and the parent's port, so this
        // device hangs from port 1 of the host.
        builder.host().version(2).device(0, 1).version(2).tbt3Compatible();
        Build(builder, fault);
    }
    std::uint32_t RouterRead(const Route& route, std::uint16_t address)
    {
        // A failed read is recorded without ending the test, because a function that returns a
        // value cannot use ASSERT. The marker returned in its place keeps an unanswered read from
        // passing as a register that holds zero.
        const std::optional<std::uint32_t> value = m_Client->readDword(route, Space::Router, 0, address);
        EXPECT_TRUE(value) << address;
        return value.value_or(0xDEADBEEF);
    }
    void RouterWrite(const Route& route, std::uint16_t address, std::uint32_t value)
    {
        // Checks only that the write is answered. Whether the value was kept needs a separate
        // read, as the VSC 3 and VSEC 6 tests do.
        EXPECT_TRUE(m_Client->writeDword(route, Space::Router, 0, address, value)) << address;
    }
};

TEST_F(Tbt3CompatibleModel, Vsc1FollowsTheTmuAndReachesTheFlash)
{
    BuildCompatible();
    const std::uint16_t vsc1 = model::kRouterVsc1Capability;
    // Bits 7:0 of a capability header hold the address of the next capability. The checks below
    // follow that chain from the TMU through VSC 1 and VSC 3 to VSEC 6.
    const std::uint32_t header = RouterRead(kDevice1, vsc1);
    EXPECT_EQ(Get(header, VSEC_ID_MASK), VSC1_ID);
    EXPECT_EQ(Get(RouterRead(kDevice1, model::kRouterTmuCapability), 0x000000FF), vsc1) << "the TMU names it next";
    const std::uint32_t vsc3 = Get(header, 0x000000FF);
    EXPECT_EQ(Get(RouterRead(kDevice1, static_cast<std::uint16_t>(vsc3)), VSEC_ID_MASK), VSC3_ID) << "then VSC 3";
    EXPECT_EQ(Get(RouterRead(kDevice1, static_cast<std::uint16_t>(vsc3)), 0x000000FF), model::kCompatibleVsec6Capability)
        << "then VSEC 6";
    EXPECT_EQ(RouterRead(kDevice1, vsc1 + VSC1_DROM_ADDRESS) & VSC1_DROM_ADDRESS_MASK, model::kFlashDromAddress);
    // Each change of a line is one register write over the fabric, and each sampled bit is one
    // register read. A single ReadFlashWord therefore costs 108 writes and 16 reads.
    const auto write = [&](std::uint32_t value) { RouterWrite(kDevice1, vsc1 + VSC1_BIT_BANGING, value); };
    const auto out = [&] { return (RouterRead(kDevice1, vsc1 + VSC1_BIT_BANGING) & VSC1_FL_DO) != 0; };
    // Only the byte at 0x148 is checked, so the high half, which comes from 0x149, is masked off.
    // The next line checks both bytes: 0x11 at 0x1A4 and 0x01 at 0x1A5.
    EXPECT_EQ(ReadFlashWord(write, out, 0x148) & 0xFF, 0x01);
    EXPECT_EQ(ReadFlashWord(write, out, 0x1A4), 0x0111);
    // The TBT3-form DROM at its address carries the UUID that ROUTER_CS_7/8 hold.
    std::uint64_t uuid = 0;
    // The UUID starts one byte into the DROM. Words at offsets 1, 3, 5 and 7 cover bytes 1 to 8,
    // least significant first.
    for (unsigned word = 0; word < 4; ++word)
        uuid |= std::uint64_t(ReadFlashWord(write, out, static_cast<std::uint16_t>(model::kFlashDromAddress + 1 + 2 * word)))
                << (16 * word);
    // ROUTER_CS_7 is the upper half and ROUTER_CS_8 the lower, so DROM byte 1 corresponds to bits
    // 7:0 of ROUTER_CS_8.
    EXPECT_EQ(uuid, (std::uint64_t(RouterRead(kDevice1, ROUTER_CS_7)) << 32) | RouterRead(kDevice1, ROUTER_CS_8));
    EXPECT_EQ(RouterRead(kDevice1, ROUTER_CS_8) & 0xF, 0u) << "bits 3:0 name the VIF router";
}

TEST_F(Tbt3CompatibleModel, FaultsTakeTheCapabilityOrTheFixedBytes)
{
    BuildCompatible("router.vsc1.missing");
    // The address comes from the TMU's pointer and not from a constant, because the test is about
    // what the list leads to once VSC 1 is gone.
    const std::uint32_t next = Get(RouterRead(kDevice1, model::kRouterTmuCapability), 0x000000FF);
    EXPECT_EQ(Get(RouterRead(kDevice1, static_cast<std::uint16_t>(next)), VSEC_ID_MASK), VSC3_ID) << "VSC 3 stays";

    BuildCompatible("router.vsc1.misplaced");
    // The capability moves up by one dword and the TMU's pointer moves with it. Walking the list
    // still finds VSC 1, so only a comparison with the expected address reveals this fault.
    EXPECT_EQ(Get(RouterRead(kDevice1, model::kRouterTmuCapability), 0x000000FF), model::kRouterVsc1Capability + 1u);
    EXPECT_EQ(Get(RouterRead(kDevice1, model::kRouterVsc1Capability + 1), VSEC_ID_MASK), VSC1_ID);

    BuildCompatible("router.flash.fixed_values_wrong");
    const std::uint16_t vsc1 = model::kRouterVsc1Capability;
    const auto write = [&](std::uint32_t value) { RouterWrite(kDevice1, vsc1 + VSC1_BIT_BANGING, value); };
    const auto out = [&] { return (RouterRead(kDevice1, vsc1 + VSC1_BIT_BANGING) & VSC1_FL_DO) != 0; };
    // The conforming device returns 0x01 in the low byte here, as the previous test checks. With
    // the fault both bytes read as 0xFF.
    EXPECT_EQ(ReadFlashWord(write, out, 0x148), 0xFFFF);
}

TEST_F(Tbt3CompatibleModel, Vsec6PortRegionsHaveTheirLayoutAndResetValues)
{
    BuildCompatible();
    const std::uint16_t vsec6 = model::kCompatibleVsec6Capability;
    // The dword at offset 2 describes the regions: how many there are, where the first starts
    // relative to the capability, and how long each is. The loop below computes its addresses from
    // the same three facts.
    const std::uint32_t layout = RouterRead(kDevice1, vsec6 + 2);
    EXPECT_EQ(Get(layout, VSEC6_REGION_COUNT_MASK), 2u);
    EXPECT_EQ(Get(layout, VSEC6_FIRST_REGION_MASK), model::kVsec6FirstRegion);
    EXPECT_EQ(Get(layout, VSEC6_REGION_SIZE_MASK), model::kVsec6RegionSize);
    for (unsigned port = 0; port < 2; ++port) {
        SCOPED_TRACE(port);
        const auto region = static_cast<std::uint16_t>(vsec6 + model::kVsec6FirstRegion + port * model::kVsec6RegionSize);
        EXPECT_EQ(Get(RouterRead(kDevice1, region + VSEC6_PORT_PRESENT), VSEC6_PORT_PRESENT_MASK), model::kVsec6PortPresent);
        // Both RS-FEC bits are compared at once with the reset value, so a wrong state of either
        // one fails.
        EXPECT_EQ(RouterRead(kDevice1, region + VSEC6_RS_FEC) & (VSEC6_RS_FEC_GEN2 | VSEC6_RS_FEC_GEN3), VSEC6_RS_FEC_RESET);
    }
}

TEST_F(Tbt3CompatibleModel, Vsc3HoldsZeroPostedTimesThatSoftwareWrites)
{
    BuildCompatible();
    // VSC 3 is located through VSC 1's next pointer. The address is used again after the rebuild
    // below, which relies on that fault leaving the capabilities where they are.
    const auto vsc3 = static_cast<std::uint16_t>(Get(RouterRead(kDevice1, model::kRouterVsc1Capability), 0x000000FF));
    const std::uint32_t header = RouterRead(kDevice1, vsc3);
    EXPECT_EQ(Get(header, CAP_ID_MASK), static_cast<std::uint32_t>(CapabilityId::Vendor));
    EXPECT_EQ(Get(header, VSEC_LENGTH_MASK), model::kVsc3Dwords);
    // Runs from the first dword of Post Local Time through the second dword of Post Time. Each
    // dword is read before it is written, so the zero seen is its reset value.
    for (std::uint16_t dword = VSC3_POST_LOCAL_TIME; dword < VSC3_POST_TIME + 2; ++dword) {
        EXPECT_EQ(RouterRead(kDevice1, vsc3 + dword), 0u) << dword;
        RouterWrite(kDevice1, vsc3 + dword, 0x12345678);
        EXPECT_EQ(RouterRead(kDevice1, vsc3 + dword), 0x12345678u) << dword;
    }
    const auto disruption = static_cast<std::uint16_t>(vsc3 + VSC3_TIME_DISRUPTION_DWORD);
    EXPECT_EQ(RouterRead(kDevice1, disruption), 0u);
    // Writing all ones and reading back a single bit shows that the other 31 ignore software.
    RouterWrite(kDevice1, disruption, 0xFFFFFFFF);
    EXPECT_EQ(RouterRead(kDevice1, disruption), VSC3_TIME_DISRUPTION) << "only Time Disruption is software's";

    BuildCompatible("router.vsc3.post_time_nonzero");
    // The fault touches Post Time alone, so Post Local Time must still read zero.
    EXPECT_NE(RouterRead(kDevice1, vsc3 + VSC3_POST_TIME), 0u);
    EXPECT_EQ(RouterRead(kDevice1, vsc3 + VSC3_POST_LOCAL_TIME), 0u);
}

//   [Host] 1 -> [TBT3 router] 3 -> [TBT3-compatible device, two USB4 ports, up on port 1]
TEST_F(Tbt3CompatibleModel, Vsec6PortRegionsEnableWakeEventsAndShowTheTbt3ModeLink)
{
    // One bench per row: the fault, whether the wake events are enabled in both regions, and
    // whether the second port also claims TBT3 mode. The first port shows TBT3 mode in every row,
    // since its link really runs that way.
    struct Row {
        const char* fault;
        bool wakeEvents;
        bool secondPortShowsTbt3;
    };
    for (const Row& row : {Row{nullptr, true, false}, Row{"router.vsec6.wake_events_wrong", false, false},
                           Row{"router.vsec6.status_of_first_port", true, true}}) {
        const char* fault = row.fault;
        SCOPED_TRACE(fault ? fault : "conforming");
        RouterSpec tbt3;
        // The router between the host and device 2 is a TBT3 one, which is what puts the link at
        // device 2's first port into TBT3 mode.
        tbt3.variant = RouterVariant::Tbt3;
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, tbt3).device(1, 3).version(1).tbt3Compatible();
        Build(builder, fault);
        const std::uint16_t vsec6 = model::kCompatibleVsec6Capability;
        for (unsigned port = 0; port < 2; ++port) {
            SCOPED_TRACE(port);
            const auto region =
                static_cast<std::uint16_t>(vsec6 + model::kVsec6FirstRegion + port * model::kVsec6RegionSize);
            const std::uint32_t control = RouterRead(kDevice2, region + VSEC6_PORT_CONTROL);
            EXPECT_EQ(Get(control, VSEC6_WAKE_EVENTS_MASK), row.wakeEvents ? model::kVsec6WakeEvents : 0u);
            // Apart from the wake events, the whole control dword must be zero.
            EXPECT_EQ(control & ~VSEC6_WAKE_EVENTS_MASK, 0u);
            EXPECT_EQ(RouterRead(kDevice2, region + VSEC6_WAKE_ON_INTER_DOMAIN_DWORD), 0u);
            EXPECT_EQ(RouterRead(kDevice2, region + VSEC6_DISCONNECT_ON_SLEEP_DWORD), 0u);
            const std::uint32_t status = RouterRead(kDevice2, region + VSEC6_PORT_STATUS);
            EXPECT_EQ((status & VSEC6_TBT3_MODE) != 0, port == 0 || row.secondPortShowsTbt3)
                << "only the port linked to the TBT3 router";
            // On a conforming device this writes the opposite of what the port shows: 0 to the
            // first port, the mode bit to the second. Reading the old status back then proves that
            // the write had no effect.
            RouterWrite(kDevice2, region + VSEC6_PORT_STATUS, port == 0 ? 0 : VSEC6_TBT3_MODE);
            EXPECT_EQ(RouterRead(kDevice2, region + VSEC6_PORT_STATUS), status) << "the mode is not software's";
        }
    }
    // Between USB4 routers no port runs in TBT3 mode.
    BuildCompatible();
    // Without a port term the address is that of the first region, which belongs to the port
    // linked to the host.
    EXPECT_EQ(RouterRead(kDevice1, model::kCompatibleVsec6Capability + model::kVsec6FirstRegion + VSEC6_PORT_STATUS) &
                  VSEC6_TBT3_MODE,
              0u);
}

TEST_F(Tbt3CompatibleModel, TheOperatorChangesALinksCableAndItTrainsAgain)
{
    RouterSpec device;
    // The operator's rules find the router by this name through their "device" argument.
    device.name = "Partner";
    BenchBuilder builder;
    // A rule is chosen by a word in the question's text: "Connect an active cable" matches the
    // first and "an odd cable" the second. Both would reply OK, so any difference in the outcome
    // comes from the cable kind.
    builder.host().version(2).device(0, 1, device).operatorRules(
        {{.pattern = "active", .reply = OperatorReply::OK, .action = "cable",
          .arguments = {{"device", "Partner"}, {"kind", "tbt3Active"}}},
         {.pattern = "odd", .reply = OperatorReply::OK, .action = "cable",
          .arguments = {{"device", "Partner"}, {"kind", "optical"}}}});
    Build(builder);
    Operator* hands = m_Bench->find<Operator>();
    CPromptQuestion question;
    question.kind = EPromptKind::ShowInfo;
    question.text = "Connect an active cable";
    ASSERT_TRUE(hands->PromptRaised(question).has_value());
    const auto plugged = m_Bench->events().select([](const BenchEvent& event) {
        return event.text.find("Partner plugged with a tbt3Active cable") != std::string::npos;
    });
    EXPECT_FALSE(plugged.empty());
    // This must be checked before the clock advances, since after kLinkTrainingTime the link is
    // back in CL0 and the retraining can no longer be seen.
    EXPECT_NE(State(kHost, 1), AdapterState::CL0) << "the link trains again";
    m_Clock.advance(model::kLinkTrainingTime);
    EXPECT_EQ(State(kHost, 1), AdapterState::CL0);
    // The second rule matches, yet its reply is withheld because the action fails on the kind
    // "optical".
    question.text = "an odd cable";
    EXPECT_FALSE(hands->PromptRaised(question).has_value()) << "a kind the bench does not know is refused";
}

} // namespace
