// The program exports its version functions under their plain names, like
// every library, so the banner and other tools can look them up.
#include "SandboxApps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string DynamicSymbols(const std::string& file)
{
    const std::string command = "nm -D --defined-only '" + file + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string symbols;
    char block[4096];
    std::size_t got = 0;
    while (pipe && (got = std::fread(block, 1, sizeof block, pipe.get())) > 0)
        symbols.append(block, got);
    return symbols;
}

TEST(VersionExportsTest, ProgramExportsItsVersionFunctions)
{
    const std::string symbols = DynamicSymbols(benchcmdtest::ProgramFolder() + "/benchcmd");
    for (const char* name : {"GetVersionMajor", "GetVersionMinor", "GetVersionPatch", "GetVersionTweak"})
        EXPECT_NE(symbols.find(std::string(" T ") + name + "\n"), std::string::npos) << name << "\n" << symbols;
}

} // namespace
