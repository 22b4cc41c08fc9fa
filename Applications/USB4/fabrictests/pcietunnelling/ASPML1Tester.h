#pragma once
// The tester of the ASPM L1 test: the PCIe downstream port that belongs to the
// adapter under test announces ASPM L1, enables it, and the adapter's LTSSM
// enters L1 (with the L1 traffic verified in the trace); then traffic from the
// outside tool must take the link out of L1 and back in, in both directions;
// last, by set-up, traffic from an open PCIe slot or the L1 checks with the
// router in Thunderbolt 3 compatible mode, its sideband channel on and off.
// Findings are error lines and false; only a missing L1 entry after enabling
// ASPM L1 is a requirement failure.
#include "fabrictests/pcietunnelling/IPcieTester.h"
#include "fabrictests/pcietunnelling/PCIeTrafficGenerator.h"

#include "fabrictests/core/SBAccess.h"
#include "groundwork/SafeString.h"

#include <memory>

class IPcieTesterCommon;
class PCIeAnalyzerServices;
class PCIeServices;

class ASPML1Tester : public IPcieTester
{
public:
    // Asks the operator for the traffic tool and builds the generator on it:
    // throws "No generator batch file selected." or "Couldn't create dump file.".
    ASPML1Tester(PCIeServices* services, PCIeAnalyzerServices* analyzerServices, IPcieTesterCommon* common);
    // With a generator of the caller's: the operator is not asked.
    ASPML1Tester(PCIeServices* services, PCIeAnalyzerServices* analyzerServices, IPcieTesterCommon* common,
                 std::unique_ptr<IPCIeTrafficGenerator> generator);
    ~ASPML1Tester() override;

    // The upstream side has no ASPM L1 test: true at once.
    bool performTestForAdapter(const sv_wrapper& testName, bool upstream) override;

    bool preTrafficTest(const CSafeString& testName);
    bool trafficTest();
    bool runTraffic(TrafficDirection direction);
    bool postTrafficTest();
    bool openPCIeSlotTest();
    bool tbt3ModeTest();
    bool tbt3Checks(bool sidebandChannelEnabled);

    // Throws for a Link Capabilities value of 0.
    bool verifyASPML1Support(unsigned bus, unsigned device, unsigned function);
    bool enableASPML1(unsigned bus, unsigned device, unsigned function);
    bool verifyL1State();
    // Watches the LTSSM for the whole time: true when L1 was seen and a later poll saw it left.
    bool checkEnterAndExitL1(int seconds);
    bool checkTBT3Support();
    bool verifyTBT3Mode();
    bool checkSBChannelSupport();
    bool getBoolDecision(const sv_wrapper& question, const sv_wrapper& yesText, const sv_wrapper& noText);

    IPCIeTrafficGenerator& trafficGenerator() { return *m_trafficGenerator; }

private:
    // The sideband access of the router under test, made by the first adapter's test.
    void makeSidebandAccess();

    PCIeServices* m_pcieServices;
    PCIeAnalyzerServices* m_analyzerServices;
    IPcieTesterCommon* m_testerCommon;
    CSafeString m_batFilePath;
    std::unique_ptr<IPCIeTrafficGenerator> m_trafficGenerator;
    // Null until the first test, and when the router has no connected lane adapter.
    std::unique_ptr<SBAccess> m_sbAccess;
    bool m_sbAccessMade = false;
};
