/*
 * Collects pairs in a vector and replays them into an analyzer; sending leaves the list unchanged,
 * so it can be repeated.
 */
#include "fabrictests/procedures/VSEParamClass.h"

#include "fabrictests/procedures/TestAnalyzer.h"

VSEParamClass::VSEParamClass() = default;

void VSEParamClass::Add(sv_wrapper name, int value)
{
    m_params.push_back({CSafeString(name), value});
}

void VSEParamClass::SendParams(TestAnalyzer& analyzer, EAnalyzerToUse use) const
{
    for (const VSEParam& param : m_params)
        analyzer.setScriptVariable(param.m_name, param.m_value, use);
}
