#pragma once
// The analyzer computer of the lane tests' in-process runs: the logical layer
// recording options and the scripts TD 4.006, 4.017 and 4.018 name.
#include "AnalyzerBench.h"
#include "VifSamples.h"

#include <string>

// A product of the given top speed (0 Gen 2, 1 Gen 3) as the logical layer fixture reads it.
inline std::string LanesProductVif(unsigned maxSpeed)
{
    using namespace vifsample;
    return vifsample::Product({VifRouter({VifField("USB4_Spec_Version", 1)})}) +
           Component({VifField("USB4_Router_Index", 0), VifField("USB4_Max_Speed", maxSpeed),
                      VifField("USB4_Num_Retimers", 0), VifField("USB4_TBT3_Compatibility_Supported", 1)});
}

inline AnalyzerSetup LanesAnalyzerComputer()
{
    AnalyzerSetup setup = analyzerbench::AnalyzerComputer();
    setup.files[analyzerbench::kLecroy + "LogicalLayer.rec"] = "19=0\n14=1\n";
    for (const char* script : {"runLane0Lane1BackgroundCheck.vse", "TD.4.017.vse", "TD.4.018.vse"})
        setup.files[analyzerbench::kLecroy + script] = "script";
    // Scripts the bench does not model pass as stated: these tests judge the steps around them. The
    // background check models all but lanes that stop with nothing on the link to show why (a lane 1
    // software disables), for which it takes the stated verdict, as the bench files state it.
    for (const char* script : {"TD.4.017.vse", "TD.4.018.vse", "runLane0Lane1BackgroundCheck.vse"})
        setup.scriptVerdicts.emplace(script, StatedVerdict(true, 0, "stated"));
    return setup;
}
