#include "conformkit/startup/TestSuiteFilters.h"

CFilter::CFilter(const CSafeString& label, const std::vector<CSafeString>& categories, bool hideUnfiltered)
    : m_Label(label), m_Categories(categories), m_HideUnfiltered(hideUnfiltered)
{
}

CFilter::CFilter(const CSafeString& label, bool hideUnfiltered) : m_Label(label), m_HideUnfiltered(hideUnfiltered)
{
}

CTestSuiteFilters::CTestSuiteFilters(bool addDefault, const basic_sv_wrapper<char>& defaultLabel)
{
    if (!addDefault)
        return;
    // The label is built without the output indent: it is shown in a selection box.
    CSafeString label("<");
    label += defaultLabel.size() != 0 ? CSafeString(defaultLabel) : CSafeString("All Test Suites");
    label += ">";
    m_Filters.emplace_back(label, true);
}

void CTestSuiteFilters::AddFilter(const CSafeString& label, const std::vector<CSafeString>& categories,
                                  bool hideUnfiltered)
{
    m_Filters.emplace_back(label, categories, hideUnfiltered);
}

const CFilter* CTestSuiteFilters::Filter(std::size_t index) const
{
    return index < m_Filters.size() ? &m_Filters[index] : nullptr;
}
