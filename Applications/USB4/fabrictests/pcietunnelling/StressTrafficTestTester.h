#pragma once
// The tester of the stress traffic test: a burst of file traffic while the
// analyzer records, the set-up side's verification script on that trace, then
// the Advanced Error Reporting registers of the entry under test, which must
// show no uncorrectable error and no Bad TLP, Bad DLLP or REPLAY_NUM Rollover.
#include "fabrictests/pcietunnelling/IPcieTester.h"
#include "fabrictests/pcietunnelling/PCIeTrafficGenerator.h"

#include "groundwork/SafeString.h"

#include <cstdint>

class IPcieTesterCommon;
class PCIeAnalyzerServices;
class PCIeServices;

class StressTrafficTestTester : public IPcieTester
{
public:
    StressTrafficTestTester(PCIeServices* services, PCIeAnalyzerServices* analyzerServices, IPcieTesterCommon* common);

    bool performTestForAdapter(const sv_wrapper& testName, bool upstream) override;

    bool trafficTest(const CSafeString& testName);
    // The recorded burst; the direction does not change it. False when no trace was saved; file
    // failures leave as exceptions.
    bool runTraffic(TrafficDirection direction, const CSafeString& testName);
    // The script check of the recorded trace (it runs after the traffic, whatever its name).
    bool preTrafficTest(const CSafeString& testName);
    // The error registers; a missing AER capability leaves as the bare status 0x40000000.
    bool postTrafficTest();

private:
    std::uint32_t m_driveIndex;
    PCIeServices* m_pcieServices;
    PCIeAnalyzerServices* m_analyzerServices;
    IPcieTesterCommon* m_testerCommon;
};
