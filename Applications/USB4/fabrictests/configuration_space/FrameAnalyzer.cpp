#include "fabrictests/configuration_space/FrameAnalyzer.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/hal/HALRings.h"

namespace configspace {

void StartFrameAnalyzer(AnalyzerFrame& frame)
{
    if (frame.usage != ANALYZER_BETWEEN_UNITS)
        return;
    ConfigLog().Info("Starting Analyzer.");
    frame.analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE);
    frame.analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_1_LANE, [] { HALClearAndAckRxRing(); },
                                 ANALYZER_PRIMARY);
}

} // namespace configspace
