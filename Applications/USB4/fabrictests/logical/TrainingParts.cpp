#include "fabrictests/logical/TrainingParts.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"

#include <chrono>

void RunTrainingParts(ExerciserTest& test, const TrainingTest& training)
{
    const bool ufp = test.ufp();
    for (const TrainingPart& part : training.parts) {
        test.announce(part.ruleBefore, part.title, part.ruleAfter);
        ExerciserFiles& files = ufp ? part.ufp : part.dfp;
        if (part.skippedOnUfp && test.setupType() == EX_DEV_UFP1) {
            CAppState::Log()->Info("%s", training.ufpSkipNotice);
            FlushOutput(true);
        } else {
            const auto pause = [&part] {
                if (part.pauseMs != 0)
                    Clock::sleep_for(std::chrono::milliseconds(part.pauseMs));
            };
            test.run({files, test.mode(SetupAdapter::TARGET_WIDTH_X2), MakeEnumParams(part.params), training.lanes,
                      nullptr, AbortExerciser::Yes, pause});
        }
        if (part.save == TrainingPart::SaveTrace::UnderShortName)
            test.endRun(training.shortName);
        else if (part.save == TrainingPart::SaveTrace::UnderRunName)
            test.endRun(files.m_runName);
        if (part.flush)
            FlushOutput(false);
        if (part.abort == TrainingPart::AbortCheck::Helper)
            Usb4Helper()->CheckForAbortAndThrowException();
        else if (part.abort == TrainingPart::AbortCheck::Interface)
            test.checkAbort();
    }
}
