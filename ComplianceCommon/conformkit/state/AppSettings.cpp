#include "conformkit/state/AppSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include "conformkit/state/AppState.h"
#include "conformkit/startup/CommandLine.h"
#include "conformkit/state/DebugConfig.h"
#include "groundwork/DoThrow.h"
#include "conformkit/log/Logger.h"
#include "groundwork/QtText.h"
#include "groundwork/TextFunctions.h"
#include "groundwork/WriteRefusal.h"
#include "groundwork/ZelException.h"

namespace {

constexpr char const* kDefaultAppFullName = "Multi-Platform Tarnwick";

struct SStatusText {
    ESettingsStatus status;
    char const* text;
};
constexpr SStatusText kStatusTexts[] = {
    {SettingsNoError, "No Error"},
    {SettingsAccessError, "Access Error"},
    {SettingsFormatError, "Format Error"},
};

char const* StatusText(int status)
{
    for (auto const& entry : kStatusTexts)
        if (entry.status == status)
            return entry.text;
    DoThrow<ZelException>(TEST_STATUS_ABORT, "Unknown error status: %s (%d)", "", status);
}

// Messages of the store go out at "Detailed" while the application state exists.
template <typename... Args>
void LogDetailed(char const* format, Args const&... args)
{
    if (CAppState::AppStateSet() && CAppState::LogEnabled())
        CAppState::Log()->Write(TEST_STATUS_PASS, Detailed, format, args...);
}

template <typename... Args>
void LogDetailedUngood(char const* format, Args const&... args)
{
    if (CAppState::AppStateSet() && CAppState::LogEnabled())
        CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Detailed, ZelLogger::m_sBaseUngoodFormat,
                                format, args...);
}

// The parser takes the whole text or nothing; a number beyond 64 bits fails.
template <typename T>
std::optional<T> ParseWhole(std::string const& text, int base)
{
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

struct SAbsoluteKey {
    QString file;
    QString name;
};

SAbsoluteKey SplitAbsoluteKey(basic_sv_wrapper<char> const& key)
{
    std::filesystem::path path(std::string(key.data(), key.size()));
    return {ToQString(path.parent_path().string()), ToQString(path.filename().string())};
}

std::string Utf8(QString const& text) { return text.toStdString(); }

// The environment suffix of the settings application name is read once per process.
CSafeString const& ExplicitParent()
{
    static CSafeString const value(qEnvironmentVariable("MP_EXPLICIT").toStdString());
    return value;
}

bool IsBoolWord(std::string const& text, std::initializer_list<char const*> words)
{
    for (char const* word : words)
        if (text == word)
            return true;
    return false;
}

} // namespace

CAppSettings::CAppSettings(CCoreApplication const& application, CCommandLineParser const& parser)
    : m_pApplication(&application), m_OrganizationName(QCoreApplication::organizationName().toStdString())
{
    QStringList present = parser.OptionNames();
    CSafeString app = parser.Value("app");
    m_AppName = app;
    m_AppSettingsParent = GetAppSettingsParent();
    CSafeString title = parser.Value("title");
    CFormattedString summary("Command line:\n  -app:     %s\n  -title:   %s", app, title);
    if (app.empty())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Command line error: -app not specified.\n%s", summary);

    QCoreApplication::setApplicationName(ToQString(app));
    m_pSettings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                              ToQString(m_OrganizationName), ToQString(m_AppSettingsParent));
    m_pDebugConfigMgr = std::make_unique<CDebugConfigMgr>(*this);

    std::optional<CSafeString> installed;
    for (QString const& key : GetChildKeysOf(*m_pSettings, "Installed")) {
        if (!key.isEmpty() && key != "0" && key.compare(ToQString(app), Qt::CaseInsensitive) == 0) {
            installed = ToSafeString(key);
            break;
        }
    }
    if (!installed)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Command line error '-app' application not found: %s.", app);
    m_AppName = *installed;

    std::string fullName = Utf8(m_pSettings->value("AppFullName").toString());
    if (fullName.empty())
        fullName = kDefaultAppFullName;
    m_AppFullName = title.empty() ? CSafeString(fullName) : CSafeString(CFormattedString("%s - (%s)", fullName, title).Text());

    for (QString const& option : present)
        if (option != "app" && option != "title")
            UpdateRuntimeValue(Utf8(option), parser.Value(option));
}

CAppSettings::~CAppSettings()
{
    m_pSettings.reset();
    m_pDebugConfigMgr.reset();
}

QStringList CAppSettings::GetChildKeysOf(QSettings& settings, QString const& group)
{
    settings.beginGroup(group);
    QStringList keys = settings.childKeys();
    settings.endGroup();
    return keys;
}

CSafeString CAppSettings::GetAppSettingsParent()
{
    m_ExplicitParent = ExplicitParent();
    m_AppSettingsParent = m_AppName + m_ExplicitParent;
    return m_AppSettingsParent;
}

void CAppSettings::SyncSettings() { m_pSettings->sync(); }

CSafeString CAppSettings::AppVersionString() const
{
    CFormattedString text("%s v%u.%u.%u.%u", CAppState::AppSettings()->AppName(), CAppState::ApplicationVersionMajor(),
                          CAppState::ApplicationVersionMinor(), CAppState::ApplicationVersionPatch(),
                          CAppState::ApplicationVersionTweak());
    return CSafeString(text.Text());
}

std::vector<CSafeString> CAppSettings::GetChildKeys(sv const& group) const
{
    std::vector<CSafeString> keys;
    for (QString const& key : GetChildKeysOf(*m_pSettings, ToQString(group)))
        keys.push_back(ToSafeString(key));
    return keys;
}

std::vector<CSafeString> CAppSettings::GetChildGroups(sv const& group) const
{
    m_pSettings->beginGroup(ToQString(group));
    QStringList groups = m_pSettings->childGroups();
    m_pSettings->endGroup();
    std::vector<CSafeString> result;
    for (QString const& name : groups)
        result.push_back(ToSafeString(name));
    return result;
}

ESettingsStatus CAppSettings::LastError() const
{
    int status = m_pSettings->status();
    m_LastErrorMsg = CSafeString(StatusText(status));
    m_LastError = static_cast<ESettingsStatus>(status);
    return m_LastError;
}

CSafeString CAppSettings::LastErrorMsg() const
{
    LastError();
    return m_LastErrorMsg;
}

std::optional<QVariant> CAppSettings::ReadValue(QSettings& settings, sv const& key) const
{
    CSafeString name(key);
    if (settings.status() != QSettings::NoError) {
        LogDetailed("Settings interface in an invalid state.  Couldn't retrieve application setting: %s", name);
        return std::nullopt;
    }
    QVariant value = settings.value(ToQString(key));
    if (settings.status() != QSettings::NoError) {
        LogDetailed("Settings read put settings interface into bad state.  Couldn't retrieve application setting: %s",
                    name);
        return std::nullopt;
    }
    if (!value.isValid()) {
        LogDetailed("Settings value not found: %s", name);
        return std::nullopt;
    }
    bool multiple = value.typeId() == QMetaType::QStringList && value.toStringList().size() > 1;
    if (multiple || !value.canConvert<QString>())
        LogDetailedUngood("Retrieved setting cannot be automatically converted to a string: %s", name);
    else
        LogDetailed("Retrieved setting: %s=\"%s\"", name, Utf8(value.toString()));
    return value;
}

bool CAppSettings::GetAppSetting(sv const& key, CSafeString& value, EScope scope) const
{
    if (key.size() == 0)
        return false;
    if (scope == ScopeAbsolute)
        return ReadAbsolute(key, value);
    auto runtime = m_RuntimeValues.find(CSafeString(key));
    if (runtime != m_RuntimeValues.end()) {
        value = runtime->second;
        return true;
    }
    if (scope == ScopeRuntime)
        return false;
    auto read = ReadValue(*m_pSettings, key);
    if (!read || LastError() != SettingsNoError)
        return false;
    value = CSafeString(Utf8(read->toString()));
    return true;
}

bool CAppSettings::ReadAbsolute(sv const& key, CSafeString& value) const
{
    SAbsoluteKey split = SplitAbsoluteKey(key);
    LogDetailed("Setting: %s", CSafeString(key));
    LogDetailed("Absolute QSettings path: %s", Utf8(split.file));
    QSettings file(split.file, QSettings::NativeFormat);
    if (CAppState::AppStateSet() && CAppState::ZelLogVerbosityLevel() > Verbose) {
        std::string fileName = Utf8(split.file);
        LogDetailed("Child keys of %s:", fileName);
        for (QString const& child : file.childKeys())
            LogDetailed("  Child key: %s", Utf8(child));
        LogDetailed("Child groups of %s:", fileName);
        for (QString const& child : file.childGroups())
            LogDetailed("  Child group: %s", Utf8(child));
        LogDetailed("All keys of %s:", fileName);
        for (QString const& child : file.allKeys())
            LogDetailed("  Child key (from all keys): %s", Utf8(child));
    }
    auto read = ReadValue(file, Utf8(split.name));
    if (!read)
        return false;
    value = CSafeString(Utf8(read->toString()));
    file.sync();
    return true;
}

bool CAppSettings::GetAppSetting(sv const& key, bool& value, EScope scope) const
{
    CSafeString text;
    if (!GetAppSetting(key, text, scope) || (scope != ScopeAbsolute && LastError() != SettingsNoError) || text.empty())
        return false;
    bool isNumber = false;
    qulonglong number = ToQString(text).toULongLong(&isNumber);
    if (isNumber) {
        value = number != 0;
        return true;
    }
    std::string lower = ToLower(text).std_string();
    if (IsBoolWord(lower, {"yes", "true", "y", "t"})) {
        value = true;
        return true;
    }
    if (IsBoolWord(lower, {"no", "false", "n", "f"})) {
        value = false;
        return true;
    }
    return false;
}

bool CAppSettings::DoGetAppSettingInt(sv const& key, std::uint64_t& value, EScope scope, int base) const
{
    CSafeString text;
    if (key.size() == 0 || !GetAppSetting(key, text, scope) || text.empty())
        return false;
    auto number = ParseWhole<std::int64_t>(text.std_string(), base);
    if (!number)
        return false;
    value = static_cast<std::uint64_t>(*number);
    return true;
}

bool CAppSettings::GetAppSetting(sv const& file, sv const& name, CSafeString& value, char const* listSeparator) const
{
    QSettings ini(ToQString(file), QSettings::IniFormat);
    QVariant read = ini.value(ToQString(name));
    if (!read.isValid())
        return false;
    CSafeString text;
    if (read.typeId() == QMetaType::QString) {
        text = ToSafeString(read.toString());
    } else if (read.typeId() == QMetaType::QStringList) {
        text = ToSafeString(read.toStringList().join(listSeparator != nullptr ? QString::fromUtf8(listSeparator) : QString()));
        LogDetailed("Converting list of strings to: \"%s\"", text);
    } else {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "INTERNAL ERROR: Unexpected INI setting type: %d\n    file=%s, name=%s",
                                     read.typeId(), CSafeString(file), CSafeString(name));
    }
    LogDetailed("%s: %s = \"%s\".", CSafeString(file), CSafeString(name), text);
    value = text;
    return true;
}

bool CAppSettings::DoGetAppSettingInt(sv const& file, sv const& name, std::uint64_t& value, int base) const
{
    CSafeString text;
    if (!GetAppSetting(file, name, text, ","))
        return false;
    LogDetailed("Opening INI settings file: %s", CSafeString(file));
    QSettings ini(ToQString(file), QSettings::IniFormat);
    QVariant read = ini.value(ToQString(name));
    if (!read.isValid())
        return false;
    std::string number = Utf8(read.toString());
    if (number.empty()) {
        LogDetailed("Empty settings value--cannot convert to number: path=%s", CSafeString(name));
        return false;
    }
    auto parsed = ParseWhole<std::uint64_t>(number, base);
    if (!parsed) {
        LogDetailed("Setting is not a number: %s=\"%s\"", CSafeString(name), number);
        return false;
    }
    value = *parsed;
    if (base == 16)
        LogDetailed("Retrieved setting: %s=0x%016llX", CSafeString(name), static_cast<unsigned long long>(value));
    else
        LogDetailed("Retrieved setting: %s=0x%llu", CSafeString(name), static_cast<unsigned long long>(value));
    return true;
}

void CAppSettings::UpdateRuntimeValue(sv const& key, sv const& value)
{
    CSafeString name(key);
    auto found = m_RuntimeValues.find(name);
    if (found != m_RuntimeValues.end())
        found->second = CSafeString(value);
    else
        m_RuntimeValues.emplace(std::move(name), CSafeString(value));
}

std::unique_ptr<QSettings> CAppSettings::OpenScope(EScope scope) const
{
    bool system = scope == ScopeSystemApplication || scope == ScopeSystemOrganization;
    bool organization = scope == ScopeUserOrganization || scope == ScopeSystemOrganization;
    return std::make_unique<QSettings>(QSettings::NativeFormat, system ? QSettings::SystemScope : QSettings::UserScope,
                                       ToQString(m_OrganizationName),
                                       organization ? QString() : ToQString(m_AppSettingsParent));
}

// Reports the status of the object actually written, after it was synced.
bool CAppSettings::WriteScoped(sv const& key, QVariant const& value, EScope scope)
{
    switch (scope) {
    case ScopeRuntime:
        if (key.size() == 0)
            return false;
        UpdateRuntimeValue(key, Utf8(value.toString()));
        return true;
    case ScopeAbsolute:
        return WriteAbsolute(key, value);
    case ScopeUserApplication:
    case ScopeSystemApplication:
    case ScopeUserOrganization:
    case ScopeSystemOrganization: {
        std::unique_ptr<QSettings> settings = OpenScope(scope);
        settings->setValue(ToQString(key), value);
        settings->sync();
        bool written = settings->status() == QSettings::NoError;
        settings.reset();
        m_pSettings->sync();
        return written;
    }
    }
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unknown Settings Scope: %d", static_cast<int>(scope));
}

bool CAppSettings::UpdateAppSetting(sv const& key, sv const& value, EScope scope)
{
    return WriteScoped(key, ToQString(value), scope);
}

bool CAppSettings::UpdateAppSetting(sv const& key, std::uint32_t value, EScope scope)
{
    return WriteScoped(key, QVariant::fromValue(value), scope);
}

bool CAppSettings::WriteAbsolute(sv const& key, QVariant const& value)
{
    SAbsoluteKey split = SplitAbsoluteKey(key);
    QSettings file(split.file, QSettings::NativeFormat);
    file.setValue(split.name, value);
    file.sync();
    return file.status() == QSettings::NoError;
}

std::string CAppSettings::AbsoluteWriteFailure(sv const& key)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file = fs::absolute(SplitAbsoluteKey(key).file.toStdString(), error);
    // The store makes the file's missing folders first; then the file itself (a folder in its
    // place, one the account may not write) or its folder may refuse.
    std::string reason;
    fs::create_directories(file.parent_path(), error);
    if (error) {
        reason = error.message();
    } else {
        const int existing = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        const int refused = existing < 0 ? errno : 0;
        if (existing >= 0)
            ::close(existing);
        reason = refused != 0 && refused != ENOENT ? std::generic_category().message(refused)
                                                   : FolderWriteRefusal(file.parent_path());
    }
    return file.string() + " cannot be written: " + (reason.empty() ? "the system gave no reason" : reason);
}

bool CAppSettings::UpdateAbsoluteAppSetting(sv const& key, sv const& value) { return WriteAbsolute(key, ToQString(value)); }
bool CAppSettings::UpdateAbsoluteAppSetting(sv const& key, std::uint32_t value)
{
    return WriteAbsolute(key, QVariant::fromValue(value));
}

bool CAppSettings::RemoveSetting(sv const& key, EScope scope)
{
    if (scope == ScopeAbsolute)
        return RemoveAbsoluteSetting(key);
    auto runtime = m_RuntimeValues.find(CSafeString(key));
    if (runtime != m_RuntimeValues.end()) {
        m_RuntimeValues.erase(runtime);
        return true;
    }
    QString name = ToQString(key);
    if (m_pSettings->contains(name))
        m_pSettings->remove(name);
    bool removed = LastError() == SettingsNoError;
    // The main object removes from the user's file only; a value written in this scope's own
    // file would otherwise stay visible through the fallbacks.
    if (scope == ScopeSystemApplication || scope == ScopeUserOrganization || scope == ScopeSystemOrganization) {
        std::unique_ptr<QSettings> settings = OpenScope(scope);
        if (settings->contains(name)) {
            settings->remove(name);
            settings->sync();
            removed = removed && settings->status() == QSettings::NoError;
        }
        m_pSettings->sync();
    }
    return removed;
}

bool CAppSettings::RemoveAbsoluteSetting(sv const& key) const
{
    SAbsoluteKey split = SplitAbsoluteKey(key);
    QSettings file(split.file, QSettings::NativeFormat);
    if (file.contains(split.name))
        file.remove(split.name);
    file.sync();
    return file.status() == QSettings::NoError;
}

// The value is read before anything is removed, so a failed read changes nothing.
bool CAppSettings::MakeRuntime(sv const& key, EScope scope)
{
    if (key.size() == 0)
        return false;
    CSafeString value;
    if (!GetAppSetting(key, value, scope))
        return false;
    m_RuntimeValues.erase(CSafeString(key));
    RemoveSetting(key, scope);
    UpdateRuntimeValue(key, value);
    return true;
}

// Without a run-time value there is nothing to move, and nothing stored is touched.
bool CAppSettings::MakePersistent(sv const& key, EScope scope)
{
    if (key.size() == 0)
        return false;
    auto runtime = m_RuntimeValues.find(CSafeString(key));
    if (runtime == m_RuntimeValues.end())
        return false;
    CSafeString value = runtime->second;
    m_RuntimeValues.erase(runtime);
    return UpdateAppSetting(key, value, scope);
}
