#include "fabrictests/pcietunnelling/TesterDrivenFrame.h"

#include "fabrictests/pcietunnelling/IPcieTester.h"
#include "fabrictests/pcietunnelling/LinkTesterCommon.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/pcietunnelling/TestPerformers.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/log/Logger.h"
#include "groundwork/UserAbort.h"

#include <optional>

namespace {

// The logger's verdict on what it accumulated.
bool LoggedVerdict()
{
    ZelLogger& log = PcieLog();
    return log.StopTest(log.TestStatus());
}

std::unique_ptr<ITestPerformer> MakePerformer(const TesterDrivenTest& test, IPcieTester* tester,
                                              PCIeServices* services, PCIeAnalyzerServices* analyzer)
{
    if (test.testsUpstream)
        return std::make_unique<TestPerformer>(tester, services, analyzer);
    return std::make_unique<TestPerformerDownstream>(tester, services, analyzer);
}

// The tester and performer on the run's objects, and the walk; the performer's verdict.
bool PerformWalk(const TesterDrivenTest& test, PCIeServices& services, PCIeAnalyzerServices& analyzer,
                 SetupAdapter::TargetLinkSpeed speed)
{
    LinkTesterCommon common(&services, &analyzer);
    const std::unique_ptr<IPcieTester> tester = test.makeTester(&services, &analyzer, &common);
    const std::unique_ptr<ITestPerformer> performer = MakePerformer(test, tester.get(), &services, &analyzer);
    return performer->runTest(test.shortName, speed);
}

// An analyzer initialised for its speed only is not marked started, so the services would not
// release it, and the next test would find the unit still bound. Released here unless the
// performer, which releases it, takes it over.
struct InitialisedAnalyzerRelease
{
    PCIeAnalyzerServices* analyzer;
    ~InitialisedAnalyzerRelease()
    {
        if (analyzer == nullptr)
            return;
        UserAbortPauseScope pause;
        analyzer->releaseAnalyzer();
    }
};

// Up to the walk, in the test's order; none when the VIF gate ended the test.
std::optional<SetupAdapter::TargetLinkSpeed> Prepare(const TesterDrivenTest& test, const PCIeTestArguments& args,
                                                     PCIeServices& services, PCIeAnalyzerServices& analyzer)
{
    if (test.preparation != TesterPreparation::PerformerVerdict)
        testInit(args.segment);
    if (test.preparation == TesterPreparation::BeforeTheGate) {
        InitialisedAnalyzerRelease release{args.noAnalyzer ? nullptr : &analyzer};
        const SetupAdapter::TargetLinkSpeed speed = AnalyzerSpeedOnly(analyzer.analyzer(), args.noAnalyzer);
        services.initSetup(speed, FIRST_SETUP);
        if (!PassesPCIeGate(args, ReadVifPCIeSupport(args), false))
            return std::nullopt;
        release.analyzer = nullptr;
        return speed;
    }
    if (!PassesPCIeGate(args, ReadVifPCIeSupport(args), false))
        return std::nullopt;
    const SetupAdapter::TargetLinkSpeed speed = StartRecording(analyzer, args.noAnalyzer);
    services.initSetup(speed, FIRST_SETUP);
    return speed;
}

} // namespace

bool RunTesterDrivenTest(const TesterDrivenTest& test, const PCIeTestArguments& args)
{
    PCIeServices::m_PCIEDownstreamSegmentNum = args.segment;
    std::optional<PCIeServices> services;
    std::optional<PCIeAnalyzerServices> analyzer;
    // 11.012 builds its services inside the exception handling, the others before it.
    if (test.preparation != TesterPreparation::PerformerVerdict) {
        services.emplace(args.type, args.vif);
        analyzer.emplace();
    }
    std::optional<bool> performed;
    RunReportingFailures(test.abortText, [&] {
        StartPCIeTest(test.title);
        if (!services) {
            services.emplace(args.type, args.vif);
            analyzer.emplace();
        }
        const std::optional<SetupAdapter::TargetLinkSpeed> speed = Prepare(test, args, *services, *analyzer);
        if (speed)
            performed = PerformWalk(test, *services, *analyzer, *speed);
    });
    if (test.preparation == TesterPreparation::PerformerVerdict && performed)
        return *performed;
    // The performer ended the test already; the logger gives the same verdict again.
    return LoggedVerdict();
}
