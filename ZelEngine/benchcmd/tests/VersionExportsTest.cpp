// The program exports its version functions under their plain names, like
// every library, so the banner and other tools can look them up.
#include "SandboxApps.h"
#include "ShellSignals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string DynamicSymbols(const std::string& file)
{
    return benchtest::RunInAShell("nm -D --defined-only '" + file + "'").output;
}

TEST(VersionExportsTest, ProgramExportsItsVersionFunctions)
{
    const std::string symbols = DynamicSymbols(benchcmdtest::ProgramFolder() + "/benchcmd");
    for (const char* name : {"GetVersionMajor", "GetVersionMinor", "GetVersionPatch", "GetVersionTweak"})
        EXPECT_NE(symbols.find(std::string(" T ") + name + "\n"), std::string::npos) << name << "\n" << symbols;
}

} // namespace
