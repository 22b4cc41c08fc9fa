#pragma once
// The shape TD 4.029 and TD 4.030 share: one exerciser run addressed to the router under test
// itself (AT), then one per re-timer index from 0 up to and including the VIF's re-timer count
// (RT; count + 1 runs, as these tests have always made), each RT run rewriting the index in the
// exerciser's include file first, and every run's trace saved under the short name after it.
#include "fabrictests/logical/LogicalLayerExerciser.h"

struct RetimerIterations
{
    const char* shortName;
    TestNumber testNumber;
    // The file sets and the RT run-name patterns ("... RT %d") of both sides.
    ExerciserFiles& dfpAT;
    ExerciserFiles& dfpRT;
    ExerciserFiles& ufpAT;
    ExerciserFiles& ufpRT;
    const char* const& dfpPattern;
    const char* const& ufpPattern;
    // The script learns the packet type ("TestPacketTypeParam": 0 AT, 1 RT).
    bool packetTypeParam;
    // Before each RT run's banner, an abort request ends the test with this message; null: no check.
    const char* abortMessage;
};

void RunRetimerIterations(ExerciserTest& test, const RetimerIterations& iterations);
