// The programs a test starts and waits on (the time-calculation program, the PCIe traffic tool)
// start once what the test logged is on the console: the console shows nothing while they run,
// which may be minutes.
#include "FabricTestsLog.h"
#include "ScopedEnvironment.h"
#include "WorkingDirectory.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/pcietunnelling/PCIeTrafficGenerator.h"
#include "fabrictests/timesync/TimeSync.h"
#include "groundwork/Clock.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ToolConsole : public LoggedTest
{
protected:
    // A stand-in for the tool `name` in the tools folder, which keeps what the console showed last
    // as it starts: the text of the last line logged before the last forced refresh.
    fs::path Witness(const char* name) const
    {
        const fs::path tool = m_Tools / name;
        std::ofstream(tool) << "#!/bin/sh\ncat '" << m_Shown.string() << "' > '" << m_Seen.string()
                            << "' 2> /dev/null\n";
        fs::permissions(tool, fs::perms::owner_all);
        return tool;
    }

    ScratchFolder m_Folder;
    ScopedWorkingDirectory m_InFolder{m_Folder.Path()};
    const fs::path m_Tools = m_Folder.Path() / "tools";
    const fs::path m_Shown = m_Folder.Path() / "shown.txt";
    const fs::path m_Seen = m_Folder.Path() / "seen.txt";
    // The time calculation's wait for its dump passes at once.
    ManualClock m_Clock;
    ClockOverride m_Installed{m_Clock};
};

TEST_F(ToolConsole, AToolStartsOnceWhatWasLoggedIsShown)
{
    fs::create_directories(m_Tools);
    const char* path = std::getenv("PATH");
    const ScopedEnvironment onPath("PATH", m_Tools.string() + ":" + (path != nullptr ? path : ""));
    m_State.ShowOutput(true);
    m_State.OnForcedRefresh([this] {
        const std::vector<std::string> lines = Lines();
        std::ofstream(m_Shown) << (lines.empty() ? std::string() : lines.back());
    });
    const struct {
        const char* name;
        std::function<void()> run;
        std::string shown; // the last line before the tool
    } rows[] = {
        {"the time calculation",
         [this] {
             Witness("tmu_fpga.bat");
             CAppState::AppSettings()->UpdateRuntimeValue("TimeCalcFolder", m_Folder.Path().string());
             TD_7_TimeCalc(0, 16);
         },
         "\nRunning application: tmu_fpga.bat PA"},
        {"the PCIe traffic tool",
         [this] {
             PCIeTrafficGenerator generator(Witness("traffic tool").string());
             CAppState::Log()->Info("Traffic runs in adapter 3.");
             generator.stopTraffic();
         },
         "Traffic runs in adapter 3."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(m_Shown);
        fs::remove(m_Seen);
        row.run();
        EXPECT_EQ(FileText(m_Seen), row.shown);
    }
}

} // namespace
