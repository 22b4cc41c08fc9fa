#include "conformkit/state/DUTInfo.h"

#include <array>

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "conformkit/log/LogFormats.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TextHelpers.h"
#include "conformkit/input/UIUpdate.h"

namespace {

constexpr char const* kTIDKey = "DUT_TestIdentNumber";
constexpr char const* kTestBedKey = "DUT_TestBed";
constexpr char const* kRoomKey = "DUT_RoomNumber";
constexpr char const* kCommentsKey = "DUT_Comments";

struct SMemberKey {
    CSafeString CDUTInfo::*member;
    char const* key;
};

constexpr std::array<SMemberKey, 4> kMembers{{
    {&CDUTInfo::m_TID, kTIDKey},
    {&CDUTInfo::m_TestBed, kTestBedKey},
    {&CDUTInfo::m_RoomNumber, kRoomKey},
    {&CDUTInfo::m_Comments, kCommentsKey},
}};

template <typename... Args>
void Report(ELogLevel level, char const* format, Args const&... args)
{
    CSafeString indent(2 * CFormattedString::m_sIndentLevel.load(), ' ');
    CAppState::Log()->Write(static_cast<LOG_TYPE>(0), level, ZelLogger::m_sDefaultInfoFormat,
                            (indent + format).get(), args...);
    FlushOutput(true);
}

void ReportRegistry(char const* what, char const* key)
{
    Report(Verbose, "Registry %s Error: %s  key = %s.\n", what, CAppState::AppSettings()->LastErrorMsg(), key);
}

CSafeString ReadStored(char const* key)
{
    CSafeString value;
    if (!CAppState::AppSettings()->GetAppSetting(key, value, ScopeSystemApplication))
        ReportRegistry("CSafeString", key);
    return value;
}

} // namespace

CDUTInfo::CDUTInfo(bool load)
{
    if (load)
        Load();
}

void CDUTInfo::Load()
{
    ResetMembers();
    RetrieveAllFromRegistry();
}

void CDUTInfo::RetrieveAllFromRegistry()
{
    for (auto const& entry : kMembers) {
        CSafeString value;
        if (CAppState::AppSettings()->GetAppSetting(entry.key, value, ScopeSystemApplication))
            this->*entry.member = value;
        else
            ReportRegistry("CSafeString", entry.key);
    }
}

void CDUTInfo::Save()
{
    for (auto const& entry : kMembers)
        if (!CAppState::AppSettings()->UpdateAppSetting(entry.key, this->*entry.member, ScopeSystemApplication))
            ReportRegistry("Write", entry.key);
}

void CDUTInfo::Clear()
{
    for (auto const& entry : kMembers)
        if (!CAppState::AppSettings()->RemoveSetting(entry.key, ScopeSystemApplication))
            Report(Diagnostic, "Key %s not found in registry.\n", entry.key);
    ResetMembers();
}

void CDUTInfo::ResetMembers()
{
    for (auto const& entry : kMembers)
        (this->*entry.member).clear();
}

bool CDUTInfo::DUTIsValid() const
{
    CSafeString tid = ReadStored(kTIDKey);
    CSafeString room = ReadStored(kRoomKey);
    return !tid.empty() && !room.empty();
}

CSafeString CDUTInfo::MakeDisplayString() const
{
    if (!CAppState::InCertificationMode())
        return CSafeString();
    bool valid = DUTIsValid();
    CSafeString text;
    if (valid && m_TestBed.empty())
        text = CFormattedString("TID: %s (Room: %s)", m_TID, m_RoomNumber).Text();
    else if (valid)
        text = CFormattedString("TID: %s (TestBed: %s, Room: %s)", m_TID, m_TestBed, m_RoomNumber).Text();
    else if (m_TID.empty() && m_TestBed.empty() && m_RoomNumber.empty())
        text = CFormattedString("<enter device info>").Text();
    else
        text = CFormattedString("<device info entered incorrectly>").Text();

    CFormatInfo format;
    format.ClearFormat();
    format.m_FontWeight = 700;
    if (!DUTIsValid()) {
        format.m_Color = ZelColor{255, 0, 0, 255};
        format.m_ColorChanged = true;
        format.m_HasColor = true;
    }
    return RichText(format, text, true);
}
