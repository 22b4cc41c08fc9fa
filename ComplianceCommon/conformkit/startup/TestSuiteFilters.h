#pragma once

#include <cstddef>
#include <vector>

#include "groundwork/SafeString.h"

// One named selection of test-suite configurations.
class CFilter
{
public:
    CFilter(const CSafeString& label, const std::vector<CSafeString>& categories, bool hideUnfiltered);
    CFilter(const CSafeString& label, bool hideUnfiltered);

    const CSafeString& Label() const { return m_Label; }
    const std::vector<CSafeString>& Categories() const { return m_Categories; }
    bool Empty() const { return m_Categories.empty(); }
    bool Unrestricted() const { return Empty(); }
    bool HideUnfiltered() const { return m_HideUnfiltered; }

private:
    CSafeString m_Label;
    std::vector<CSafeString> m_Categories;
    bool m_HideUnfiltered;
};

// The filters a custom configuration offers, in the order they were added.
class CTestSuiteFilters
{
public:
    CTestSuiteFilters(bool addDefault, const basic_sv_wrapper<char>& defaultLabel);
    virtual ~CTestSuiteFilters() = default;

    void AddFilter(const CSafeString& label, const std::vector<CSafeString>& categories, bool hideUnfiltered);
    bool Empty() const { return m_Filters.empty(); }
    // Null for an index past the end, including -1 ("no filter") made unsigned.
    const CFilter* Filter(std::size_t index) const;
    const std::vector<CFilter>& Filters() const { return m_Filters; }

private:
    std::vector<CFilter> m_Filters;
};
