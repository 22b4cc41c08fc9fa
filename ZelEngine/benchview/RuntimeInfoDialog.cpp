#include "RuntimeInfoDialog.h"

#include <type_traits>

#include "TestSuiteRuntimeInfo.h"

static_assert(std::is_standard_layout_v<ResultSummary> && sizeof(ResultSummary) == 7 * sizeof(std::uint32_t),
              "the dialog's counter record is the engine's seven counters in the same order");

QDialog* MakeRuntimeInfoDialog(sv_wrapper const& title, sv_wrapper const& label, std::uint32_t* counters,
                               bool showTestResults, QWidget* parent)
{
    return new TestSuiteRuntimeInfo(title, label, *reinterpret_cast<ResultSummary*>(counters), showTestResults,
                                    parent);
}
