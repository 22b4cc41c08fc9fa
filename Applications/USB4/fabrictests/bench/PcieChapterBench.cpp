// pcie_chapter_bench: the PCIe tunnelling suite through benchcmd on its conforming bench
// (pcie-tunnelling.json) at ZEL_TIME_SCALE=1000, beside its floor measured in this process
// (ChapterBench.h) with the suite's functions run here on the same bench. Target for the wall
// time beyond the scaled waits: 1 s.
#include "ChapterBench.h"
#include "WorkingDirectory.h"

#include "conformkit/vif/VendorInfoFile.h"
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

const char* const kAnalyzerFiles = "C:\\ProgramData/Norvane Test Suite/Quorren/Lecroy";

const chapterbench::SuiteRun kRun{"pcie_chapter_bench", "benches/pcie-tunnelling.json", "suites/PCIeTunneling.daduvuvi",
                                  "vifs/usb4-pcie-sample.xml", 1};

chapterbench::Floor MeasurePcieFloor()
{
    const fs::path bin = chapterbench::ProgramFolder();
    ScratchFolder folder;
    fs::create_directories(folder.Path() / kAnalyzerFiles);
    fs::copy(bin / kAnalyzerFiles, folder.Path() / kAnalyzerFiles);
    std::unique_ptr<CVendorInfoFile> vif;
    {
        ScopedWorkingDirectory programs(bin);
        vif = std::make_unique<CVendorInfoFile>((bin / kRun.vif).string());
    }
    ScopedWorkingDirectory inFolder(folder.Path());
    return chapterbench::MeasureFloor(kRun, [&] {
        EnablePCIeTunneling();
        PCIeTunnelingEnablePwrMgmnt();
        if (!TD_11_001_RouterStructureTest(AN_HOST_DFP1, vif.get(), 0, 1, 0, 0))
            throw std::runtime_error("TD 11.001 did not pass on the conforming bench");
        DisablePCIeTunneling();
    });
}

} // namespace

int main() { return chapterbench::Main(kRun, MeasurePcieFloor); }
