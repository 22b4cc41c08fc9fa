#pragma once
// Checks, while the tree is built, that an expression node got terms of the kind it computes
// with, so that a malformed suite is refused with a clear message instead of failing at run time.

#include <cstddef>

#include "groundwork/DoThrow.h"
#include "planreader/Node.h"

template <typename Term>
void RequireTerms(const CNode& node, std::size_t minimum, const char* kind)
{
    const auto& terms = node.GetChildren();
    for (const CNode* term : terms)
        if (dynamic_cast<const Term*>(term) == nullptr)
            DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "Test script error: %s takes only %s terms, not %s.",
                                         node.TypeName(), kind, term->TypeName());
    if (terms.size() < minimum)
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT,
                                     "Test script error: %s needs at least %lu %s term(s), it has %lu.",
                                     node.TypeName(), static_cast<unsigned long>(minimum), kind,
                                     static_cast<unsigned long>(terms.size()));
}
