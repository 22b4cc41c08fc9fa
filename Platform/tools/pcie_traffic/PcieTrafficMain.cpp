// pcie_traffic: the stand-in of the outside PCIe traffic tool. "pcie_traffic
// -stop" writes the record of its traffic into the dump file of the working
// folder and exits 0, or 1 with a message on standard error.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "benchsim/tools/PcieTrafficTool.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const char* bench = std::getenv("ZEL_BENCH");
    const pcie_traffic::ToolRun run = pcie_traffic::Run(arguments, bench ? bench : "");
    if (!run.message.empty())
        std::cerr << run.message << '\n';
    return run.status;
}
