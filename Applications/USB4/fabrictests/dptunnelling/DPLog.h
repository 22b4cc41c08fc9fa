#pragma once
// The log lines every DP procedure writes the same way: headings between
// separator lines, pass lines in the passed-check format, requirement
// failures after an error line, and the bold format of adapter headings.
#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/requirements/USB4Requirements.h"
#include "groundwork/FormatInfo.h"

#include <string>

inline constexpr const char* kNoDPInRouter = "Could not find DP IN Router.";
inline constexpr const char* kNoDPOutRouter = "Could not find DP OUT Router.";

inline ZelLogger& DPLog() { return *CAppState::Log(); }

// The default format with the font weight 700.
inline CFormatInfo DPBoldFormat()
{
    CFormatInfo format;
    format.m_FontWeight = kBoldFontWeight;
    return format;
}

// An empty line, the separator, the heading, the separator and (unless left out) an empty line.
inline void DPHeading(unsigned separatorLength, const char* heading, bool emptyLineAfter = true)
{
    const std::string separator(separatorLength, '=');
    DPLog().Info("");
    DPLog().Info("%s", separator.c_str());
    DPLog().Info("%s", heading);
    DPLog().Info("%s", separator.c_str());
    if (emptyLineAfter)
        DPLog().Info("");
}

template <typename... Args>
void DPPass(const char* format, Args const&... args)
{
    DPLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), format, args...);
}

// The requirement failure of a check, with the fail status.
inline void DPRequirementFailed(EUSB4_Assertions requirement)
{
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
}

// An error line and the requirement failure after it.
template <typename... Args>
void DPRequirementFailure(EUSB4_Assertions requirement, const char* format, Args const&... args)
{
    DPLog().Write(TEST_STATUS_ERROR, format, args...);
    DPRequirementFailed(requirement);
}

// The PASS/FAIL image question of the procedures.
bool DPAskImage(const char* question);
// Logs the outcome of an image question: the pass line or the fail line.
void DPJudgeImage(bool visible);
