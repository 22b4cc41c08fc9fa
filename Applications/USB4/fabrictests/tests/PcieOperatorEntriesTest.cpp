// The PCIe tunnelling operator entries: the prompts of the first three and the
// power setting they write, and the D3 flow's clean-up by how far its tunnel got.
#include "PcieBench.h"

#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "benchsim/fabric/Fabric.h"
#include "conformkit/input/PromptObserver.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "WithoutPermissionOverride.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The power setting's folder, below the working folder on this platform.
const std::filesystem::path kPowerSettings =
    "HKEY_LOCAL_MACHINE/SYSTEM/CurrentControlSet/Control/Power/PowerSettings/501a4d13-42af-4429-9fd1-a8218c268e20/"
    "ee12f906-d277-404b-b6da-e5fa1a576df5";

using PcieOperatorEntries = PcieBenchTest;

TEST_F(PcieOperatorEntries, EnableAndDisableTellTheOperatorAndAlwaysSucceed)
{
    EXPECT_TRUE(EnablePCIeTunneling());
    EXPECT_TRUE(Logged("Show info to user: Enable test signing and reboot to enable PCIe Tunneling in Quorren.\n\n"
                       "[Bcdedit.exe -set TESTSIGNING ON]"));
    EXPECT_TRUE(DisablePCIeTunneling());
    EXPECT_TRUE(Logged("Show info to user: Disable test signing and reboot the system to disable PCIe Tunneling in "
                       "Quorren.\n\n[Bcdedit.exe -set TESTSIGNING OFF]"));
}

TEST_F(PcieOperatorEntries, ThePowerSettingIsOfferedWhereItCanBeWritten)
{
    EXPECT_TRUE(PCIeTunnelingEnablePwrMgmnt());
    std::ifstream written(kPowerSettings);
    const std::string text((std::istreambuf_iterator<char>(written)), {});
    EXPECT_NE(text.find("Attributes=2"), std::string::npos) << text;
    EXPECT_TRUE(Logged("Show info to user: Change Link State Power Management to Moderate Power Savings."));
    EXPECT_FALSE(Logged("Couldn't enable relevant power options"));
}

// Where the setting cannot be written, the prompt says so and the log keeps why: the settings
// file and the system's reason (the prompt is gone once it is answered).
TEST_F(PcieOperatorEntries, APowerSettingThatCannotBeWrittenIsLoggedWithItsFileAndReason)
{
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        void (*prepare)();
        const char* reason;
    } rows[] = {
        {"a file where its first folder belongs", [] { std::ofstream("HKEY_LOCAL_MACHINE") << "in the way\n"; },
         "Not a directory"},
        // The programs' folder of an installation, run by an account that may not write it.
        {"a folder the account may not write",
         [] {
             fs::create_directory("HKEY_LOCAL_MACHINE");
             fs::permissions("HKEY_LOCAL_MACHINE", fs::perms::owner_read | fs::perms::owner_exec);
         },
         "Permission denied"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all("HKEY_LOCAL_MACHINE");
        row.prepare();
        const std::size_t before = Lines().size();
        {
            const benchtest::WithoutPermissionOverride unprivileged;
            EXPECT_FALSE(PCIeTunnelingEnablePwrMgmnt());
        }
        const std::vector<std::string> lines = Lines();
        const std::vector<std::string> logged(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
        const std::string line = "Couldn't enable relevant power options: the settings file " +
                                 (fs::current_path() / kPowerSettings).string() + " cannot be written: " + row.reason +
                                 ".";
        EXPECT_EQ(StatusOfLine(line), TEST_STATUS_ABORT) << ::testing::PrintToString(logged);
        EXPECT_TRUE(Logged("Show info to user: Couldn't enable relevant power options."));
        fs::permissions("HKEY_LOCAL_MACHINE", fs::perms::owner_all);
    }
}

// Before the tunnel is up (a set-up this bench does not have) only TMU is
// switched off; after it, the tunnel is torn down and the router under test reset.
TEST_F(PcieOperatorEntries, TheD3FlowFailingBeforeItsTunnelOnlySwitchesTmuOff)
{
    Install("pcie-tunnelling-device.json");
    EXPECT_FALSE(PCIeTunnelingDisableD3(AN_HUB_DFP1));
    EXPECT_TRUE(Logged("Test aborted due to error."));
    EXPECT_FALSE(Logged("Disable OS power management for device under test."));
    EXPECT_FALSE(Logged("Tearing down PCIe path"));
}

TEST_F(PcieOperatorEntries, TheD3FlowTearsItsTunnelDownAfterTheOperatorsStep)
{
    Install("pcie-tunnelling-device.json");
    EXPECT_TRUE(PCIeTunnelingDisableD3(AN_DEV_UFP1));
    EXPECT_TRUE(Logged("Show info to user: Disable OS power management for device under test.\n"));
    EXPECT_EQ(Count("Tearing down PCIe path."), 1u);
    EXPECT_EQ(Count("RUT Reset Completed."), 2u) << "before and after";
}

// The device goes away while the operator works: tearing the tunnel down and
// switching TMU off fail, and the clean-up tears down and resets again and
// reports its own TMU failure; the test still ends.
// Takes the bench operator's place: unplugs the device at the D3 prompt, then answers.
class UnplugAtTheD3Prompt : public CPromptObserver
{
public:
    explicit UnplugAtTheD3Prompt(fabric::Fabric& fabric) : m_Fabric(fabric) {}
    std::optional<CPromptAnswer> PromptRaised(const CPromptQuestion& question) override
    {
        if (question.text.find("Disable OS power management") != std::string::npos)
            m_Fabric.unplug(fabric::Route{1});
        return CPromptAnswer{};
    }
    void PromptClosed(const CPromptQuestion&, const CPromptAnswer&, bool) override {}

private:
    fabric::Fabric& m_Fabric;
};

TEST_F(PcieOperatorEntries, TheD3FlowFailingAfterItsTunnelCleansUpAllOfIt)
{
    Install("pcie-tunnelling-device.json");
    UnplugAtTheD3Prompt unplugging(*TheBench().find<fabric::Fabric>());
    CPromptObserver* const operatorsHands = InstallPromptObserver(&unplugging);
    EXPECT_FALSE(PCIeTunnelingDisableD3(AN_DEV_UFP1));
    InstallPromptObserver(operatorsHands);
    EXPECT_EQ(Count("Error while tearing down PCIe path."), 2u);
    EXPECT_EQ(Count("Tearing down PCIe path."), 2u) << "once in the flow, once in its clean-up";
    EXPECT_EQ(Count("RUT reset started..."), 2u) << "before the tunnel and in the clean-up";
}

} // namespace
