// "timeCalc": the time-calculation capture the stand-in program reads out
// (its members: TimeCalcSpec.cpp).
#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchJson.h"
#include "benchsim/file/BenchSection.h"
#include "benchsim/timecalc/TimeCalcCapture.h"

namespace {

void ReadTimeCalc(const BenchJson& section, BenchBuilder& builder)
{
    builder.add(TimeCalcPart(ReadTimeCalcSpec(section)));
}

const BenchSection kTimeCalcSection{"timeCalc", &ReadTimeCalc};

} // namespace
