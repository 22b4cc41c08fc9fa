#pragma once
// A chapter's code (chapter 11's, TD 6.005) in the test process on a bench of data/benches (with
// faults switched on as a test asks): the bench installed with its analyzer
// and operator, the HAL initialised on segment 0 with a USB4 helper, and a
// scratch working folder that holds the test computer's copies of the
// analyzer's files (the scripts and the traffic data). The clock moves on by
// a millisecond at every reading, so the tests' busy waits end.
//
//   pcie-tunnelling.json          [PCIe host under test] PCIe down 8
//                                    1 | Gen 3 x2
//                                 [PCIe partner device] PCIe up 8, endpoint 8086:15ef
//   pcie-tunnelling-device.json   [PCIe partner host] PCIe down 8
//                                    1 |
//                                 [PCIe device under test] PCIe up 8, endpoint 1234:1151
//   pcie-tunnelling-hub.json      [PCIe partner host] PCIe down 8
//                                    1 |
//                                 [PCIe hub under test] PCIe up 8, down 9, endpoint 1234:1151
//                                    3 |
//                                 [PCIe partner device] PCIe up 8, endpoint 8086:15ef
//   pcie-tunnelling-hub-ufp.json  the same, its operator taking the hub (not the device) away
#include "groundwork/Clock.h"
#include "VifSamples.h"
#include "WorkingDirectory.h"

#include "benchsim/Bench.h"
#include "benchsim/pci/PciTree.h"

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

class PcieBenchTest : public LoggedTest
{
protected:
    PcieBenchTest();
    ~PcieBenchTest() override;

    // A bench file below the programs' benches folder.
    void Install(const char* benchFile, std::initializer_list<const char*> faults = {});
    // That bench file with each (text, replacement) made in its text, written to the working folder.
    void InstallEdited(const char* benchFile, std::initializer_list<std::pair<std::string, std::string>> edits);
    Bench& TheBench() const { return **m_Bench; }
    PciTree& Tree() const { return PciTree::Of(TheBench()); }
    // The sample product's VIF of data/vifs, and one of these elements under the root;
    // each kept until the next.
    CVendorInfoFile* SampleVif();
    // A VIF of data/vifs by its file name.
    CVendorInfoFile* ProgramsVif(const char* name);
    CVendorInfoFile* VifOf(const std::string& body);
    // The analyzer's files folder as the test computer keeps it, below the working folder.
    std::filesystem::path LocalAnalyzerFolder() const;
    // Puts a file into the analyzer's files folder on the analyzer computer, and its copy on the test computer.
    void AddAnalyzerFile(const std::string& name, const std::string& content);
    // The status of the first entry that is exactly the line.
    std::optional<TEST_STATUS> StatusOfLine(const std::string& line) const;

private:
    VifFiles m_Vifs;

protected:
    ScratchFolder m_Folder;

private:
    ScopedWorkingDirectory m_InFolder{m_Folder.Path()};

protected:
    PollingClock m_Clock;
    ClockOverride m_Installed{m_Clock};

private:
    std::optional<ScopedBench> m_Bench;
};
