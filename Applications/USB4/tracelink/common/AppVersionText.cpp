#include "tracelink/common/AppVersionText.h"

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"

CSafeString AppVersionText()
{
    const std::uint64_t indent = 2 * CFormattedString::m_sIndentLevel.load();
    const CSafeString text = CAppState::AppSettings()->AppVersionString();
    std::uint64_t blanks = 0;
    while (blanks < indent && blanks < text.size() && text[blanks] == ' ')
        ++blanks;
    return text.substr(blanks);
}
