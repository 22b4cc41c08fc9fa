#pragma once
// CAppSettings: the one settings store of the process. Values live in Qt's settings files per
// organisation and application; command-line options become run-time values that shadow them.
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Qt's declarations only: the files that read or write settings include Qt's settings headers
// themselves, and the fifty that only name this class compile without them.
#include <QtCore/qcontainerfwd.h>

#include "groundwork/SafeString.h"

class CCommandLineParser;
class CCoreApplication;
class CDebugConfigMgr;
class QSettings;
class QString;
class QVariant;



enum EScope : std::int32_t {
    ScopeUserApplication = 0,
    ScopeSystemApplication = 1,
    ScopeUserOrganization = 2,
    ScopeSystemOrganization = 3,
    ScopeRuntime = 4,
    ScopeAbsolute = 5,
};

enum ESettingsStatus : std::int32_t {
    SettingsNoError = 0,
    SettingsAccessError = 1,
    SettingsFormatError = 2,
};

// Orders texts bytewise after tolower, shorter first on a common prefix.
template <typename CharT, typename Traits = std::char_traits<CharT>>
struct BasicCaseInsensativeCompare {
    bool operator()(CSafeString const& a, CSafeString const& b) const
    {
        std::uint64_t common = std::min(a.size(), b.size());
        for (std::uint64_t i = 0; i < common; ++i) {
            int x = std::tolower(static_cast<unsigned char>(a[i]));
            int y = std::tolower(static_cast<unsigned char>(b[i]));
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
};

class CAppSettings
{
public:
    using sv = basic_sv_wrapper<char>;
    using RuntimeMap = std::map<CSafeString, CSafeString, BasicCaseInsensativeCompare<char>>;

    CAppSettings(CCoreApplication const& application, CCommandLineParser const& parser);
    virtual ~CAppSettings();
    CAppSettings(CAppSettings const&) = delete;
    CAppSettings& operator=(CAppSettings const&) = delete;

    CSafeString GetAppSettingsParent();
    CDebugConfigMgr* DebugConfigMgr() const { return m_pDebugConfigMgr.get(); }
    bool UseMultiPlatformIds() const { return m_bUseMultiPlatformIds; }
    void SyncSettings();
    CSafeString AppVersionString() const;
    std::vector<CSafeString> GetChildKeys(sv const& group) const;
    std::vector<CSafeString> GetChildGroups(sv const& group) const;
    ESettingsStatus LastError() const;
    CSafeString LastErrorMsg() const;

    CSafeString const& AppName() const { return m_AppName; }
    CSafeString const& AppFullName() const { return m_AppFullName; }
    CSafeString const& OrganizationName() const { return m_OrganizationName; }

    bool GetAppSetting(sv const& key, CSafeString& value, EScope scope) const;
    bool GetAppSetting(sv const& key, bool& value, EScope scope) const;
    bool DoGetAppSettingInt(sv const& key, std::uint64_t& value, EScope scope, int base) const;
    bool GetAppSetting(sv const& file, sv const& name, CSafeString& value, char const* listSeparator) const;
    bool DoGetAppSettingInt(sv const& file, sv const& name, std::uint64_t& value, int base) const;

    void UpdateRuntimeValue(sv const& key, sv const& value);
    bool UpdateAppSetting(sv const& key, sv const& value, EScope scope);
    bool UpdateAppSetting(sv const& key, std::uint32_t value, EScope scope);
    bool UpdateAbsoluteAppSetting(sv const& key, sv const& value);
    bool UpdateAbsoluteAppSetting(sv const& key, std::uint32_t value);
    // For a write under an absolute key that failed (the store tells only that it did): "<its
    // settings file, made absolute> cannot be written: <the system's reason>".
    static std::string AbsoluteWriteFailure(sv const& key);
    bool RemoveSetting(sv const& key, EScope scope);
    bool RemoveAbsoluteSetting(sv const& key) const;
    bool MakeRuntime(sv const& key, EScope scope);
    bool MakePersistent(sv const& key, EScope scope);

private:
    std::optional<QVariant> ReadValue(QSettings& settings, sv const& key) const;
    bool ReadAbsolute(sv const& key, CSafeString& value) const;
    bool WriteScoped(sv const& key, QVariant const& value, EScope scope);
    bool WriteAbsolute(sv const& key, QVariant const& value);
    std::unique_ptr<QSettings> OpenScope(EScope scope) const;
    static QStringList GetChildKeysOf(QSettings& settings, QString const& group);

    std::unique_ptr<CDebugConfigMgr> m_pDebugConfigMgr;
    bool m_bUseMultiPlatformIds = false;
    CCoreApplication const* m_pApplication;
    CSafeString m_AppName;
    CSafeString m_OrganizationName;
    CSafeString m_AppSettingsParent;
    std::unique_ptr<QSettings> m_pSettings;
    RuntimeMap m_RuntimeValues;
    CSafeString m_AppFullName;
    mutable ESettingsStatus m_LastError = SettingsNoError;
    mutable CSafeString m_LastErrorMsg;
    CSafeString m_ExplicitParent;
};
