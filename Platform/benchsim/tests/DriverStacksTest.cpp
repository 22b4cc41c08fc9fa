// Which driver stack owns each xHCI controller: held by the USB4 host's
// stack until a switch of its kind, given back by the clean-up; the
// compliance driver's seam sees only the controllers it owns.
#include <gtest/gtest.h>

#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchFile.h"
#include "benchsim/stacks/DriverStacks.h"
#include "benchsim/xhci/XhciController.h"

#include <string>

namespace {

constexpr PciAddress kUsb4HostXhci{0, 0, 0x0d, 0};

XhciControllerConfig At(PciAddress address)
{
    XhciControllerConfig config;
    config.pci = address;
    return config;
}

std::vector<std::string> Pcis(const std::vector<XhciController*>& controllers)
{
    std::vector<std::string> pcis;
    for (const XhciController* controller : controllers)
        pcis.push_back(controller->config().pci.text());
    return pcis;
}

//   [xHCI 00:14.0]  compliance stack
//   [xHCI 00:0d.0]  USB4 host's stack, ACPI "PNP0D15"
TEST(DriverStacks, ASwitchOfItsKindHandsTheControllerOverAndTheCleanUpGivesItBack)
{
    Bench bench = BenchBuilder().xhci().xhci(At(kUsb4HostXhci)).heldByUsb4Host(kUsb4HostXhci, "PNP0D15").build();
    DriverStacks& stacks = *bench.find<DriverStacks>();
    EXPECT_EQ(Pcis(DriverStacks::ComplianceControllers(bench)), std::vector<std::string>{"0000:00:14.0"});

    // Kinds 0, 1 and 3 name other controllers.
    for (unsigned kind : {0u, 1u, 3u})
        EXPECT_EQ(stacks.switchKind(kind), 0u) << kind;
    EXPECT_EQ(stacks.switchKind(2), 1u);
    EXPECT_EQ(Pcis(DriverStacks::ComplianceControllers(bench)),
              (std::vector<std::string>{"0000:00:14.0", "0000:00:0d.0"}));
    EXPECT_EQ(stacks.switchKind(2), 0u) << "already switched";

    EXPECT_EQ(stacks.restore(), 1u);
    EXPECT_EQ(stacks.restore(), 0u);
    EXPECT_EQ(DriverStacks::ComplianceControllers(bench).size(), 1u);
    const auto notes = bench.events().select([](const BenchEvent& e) {
        return e.kind == BenchEventKind::Note && e.text.find("moves from") != std::string::npos;
    });
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, "xhci 0000:00:0d.0 (and the tunnelled USB 3 device behind it) moves from the USB4 "
                             "host's stack to the xHCI compliance stack");
}

TEST(DriverStacks, TheUsb4HostKindFollowsTheHardwareId)
{
    Bench bench = BenchBuilder().xhci(At(kUsb4HostXhci)).heldByUsb4Host(kUsb4HostXhci, "ACPI0015").build();
    EXPECT_EQ(bench.find<DriverStacks>()->switchKind(3), 1u);
}

TEST(DriverStacks, WithTheFaultTheSwitchIsIgnored)
{
    Bench bench =
        BenchBuilder().xhci(At(kUsb4HostXhci)).heldByUsb4Host(kUsb4HostXhci).fault("stacks.switch.ignored").build();
    EXPECT_EQ(bench.find<DriverStacks>()->switchKind(2), 0u);
    EXPECT_TRUE(DriverStacks::ComplianceControllers(bench).empty());
    EXPECT_EQ(bench.events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Refused; }).size(), 1u);
}

TEST(DriverStacks, WithoutStacksEveryControllerIsTheComplianceDrivers)
{
    Bench bench = BenchBuilder().xhci().xhci(At(kUsb4HostXhci)).build();
    EXPECT_EQ(DriverStacks::ComplianceControllers(bench).size(), 2u);
}

TEST(DriverStacks, BadSectionsNameTheMember)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"({"host": {"driverStacks": [{"controller": "14.0"}]}})",
         "bench.json: member \"host.driverStacks[0].controller\" must be a PCI address such as \"0000:00:0d.0\""},
        {R"({"host": {"driverStacks": [{"controller": "0000:00:0d.0", "hardwareId": "PNP0A08"}]}})",
         "bench.json: unknown hardware id \"PNP0A08\""},
        {R"({"host": {"driverStacks": [{"controller": "0000:00:0d.0"}, {"controller": "0000:00:0d.0"}]}})",
         "bench.json: controller 0000:00:0d.0 is held twice"},
        {R"({"host": {"driverStacks": [{"controller": "0000:00:0d.0", "port": 1}]}})",
         "bench.json: unknown member \"host.driverStacks[0].port\""},
    };
    for (const auto& [text, error] : cases) {
        try {
            (void)BenchFile::Parse(text, "bench.json");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const BenchFileError& caught) {
            EXPECT_EQ(std::string(caught.what()), error);
        }
    }
}

} // namespace
