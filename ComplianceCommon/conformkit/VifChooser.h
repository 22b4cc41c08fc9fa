#pragma once
// What choosing a test suite's VIF needs of the prompt object: let the operator
// pick one VIF file, copy it beside the suite's report, record the copy in the
// report and return its path (empty when nothing was picked or the copy failed).
// The graphical and console prompt objects offer it; the VIF selection reaches it
// through the application state's prompt object.

#include "SafeString.h"

#include <optional>

class IVifChooser
{
public:
    virtual ~IVifChooser() = default;
    // The console form reads the answer from the run-time setting named by
    // setting ("vif" when empty).
    virtual std::optional<CSafeString> SelectAndLogVIF(const sv_wrapper& caption, const sv_wrapper& directory,
                                                       const sv_wrapper& setting) = 0;
};
