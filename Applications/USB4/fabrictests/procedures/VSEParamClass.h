#pragma once
// The parameters a test hands to a verification script: name and integer
// pairs, sent in the order they were added (a repeated name is sent again).
#include "fabrictests/procedures/AnalyzerWords.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>
#include <vector>

class TestAnalyzer;

struct VSEParam
{
    CSafeString m_name;
    std::int32_t m_value;
};

class VSEParamClass
{
public:
    VSEParamClass();

    void Add(sv_wrapper name, int value);
    // Sets every pair as an integer script variable.
    void SendParams(TestAnalyzer& analyzer, EAnalyzerToUse use) const;

    std::vector<VSEParam> m_params;
};
