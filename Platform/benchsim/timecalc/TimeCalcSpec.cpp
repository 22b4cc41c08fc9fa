// "timeCalc": { "records": 100, "firstTimeStamp": 0, "periodNs": 1000000,
//               "offsetNs": 2.0, "jitterNs": 0.2, "seed": 1 }
// At most 222 records (what one dump file holds).
#include "benchsim/timecalc/TimeCalcSpec.h"

#include <string>

#include "benchsim/file/BenchJson.h"

namespace {

constexpr double kLargestTimeCalcNs = 1000000.0;

double TimeCalcNanoseconds(const BenchJson& section, const char* name, double fallback, double least)
{
    if (!section.has(name))
        return fallback;
    const BenchJson value = section.member(name);
    if (!value.raw().IsNumber() || !(value.raw().GetDouble() >= least) ||
        !(value.raw().GetDouble() <= kLargestTimeCalcNs))
        value.fail("must be a number of nanoseconds from " + std::to_string(static_cast<long>(least)) + " to 1000000");
    return value.raw().GetDouble();
}

} // namespace

TimeCalcSpec ReadTimeCalcSpec(const BenchJson& section)
{
    section.allowMembers({"records", "firstTimeStamp", "periodNs", "offsetNs", "jitterNs", "seed"});
    TimeCalcSpec spec;
    spec.records = static_cast<unsigned>(section.number("records", spec.records, 2, TimeCalcSpec::kMaxRecords));
    spec.firstTimeStamp = section.number("firstTimeStamp", spec.firstTimeStamp, 0, 0x7FFFFFFFFFFFFFFF);
    spec.periodNs = section.number("periodNs", spec.periodNs, 1, 1000000000);
    spec.offsetNs = TimeCalcNanoseconds(section, "offsetNs", spec.offsetNs, -kLargestTimeCalcNs);
    spec.jitterNs = TimeCalcNanoseconds(section, "jitterNs", spec.jitterNs, 0);
    spec.seed = static_cast<std::uint32_t>(section.number("seed", spec.seed, 0, 0xFFFFFFFF));
    return spec;
}
