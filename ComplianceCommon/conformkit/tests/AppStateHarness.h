#pragma once
// A real application state for tests: console logger, capturing outputter, settings store on
// the sandboxed home, and the command line given by the test.
#include <memory>
#include <string>
#include <vector>

#include <QStringList>

#include "conformkit/state/AppState.h"
#include "conformkit/startup/CommandLine.h"
#include "conformkit/startup/CoreApplication.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TextOutputter.h"

namespace conformtest {

// Keeps every text the loggers hand to the screen.
class CapturingOutputter : public TextOutputter
{
public:
    void InitPalettes() override {}
    void WriteBufferedText(bool refreshDone) override;
    bool CanShowOutput() override { return true; }

    std::string AllText();
    std::vector<std::string> Lines();

private:
    std::vector<std::string> m_Written;
};

// The application name every harness registers under "Installed".
inline constexpr char const* kAppName = "UnitApp";

// Registers the application in the user settings file so the store accepts "-app".
void RegisterInstalledApp(char const* installedKey = "unitapp");

struct AppStateHarness {
    // Without a logger of its own the state gets a console logger without a file.
    explicit AppStateHarness(QStringList extraArgs = {}, QStringList extraOptions = {},
                             std::unique_ptr<ZelLogger> logger = nullptr);
    ~AppStateHarness();
    AppStateHarness(AppStateHarness const&) = delete;
    AppStateHarness& operator=(AppStateHarness const&) = delete;

    CCmdLineApplicationImpl impl;
    CCmdLineApplication application{impl};
    CCommandLineParserImpl parserImpl;
    CapturingOutputter outputter;
    CCommandLineMgr commandLineMgr;
};

// Builds the parser the way start-up does, for the given arguments (program name first).
void ParseCommandLine(CCommandLineParserImpl& impl, QStringList const& args, QStringList const& extraOptions = {});

} // namespace conformtest
