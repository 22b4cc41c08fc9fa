#include "conformkit/startup/HostInfo.h"

#include <sstream>
#include <unistd.h>

#include <QString>
#include <QSysInfo>

#include "conformkit/log/Logger.h"

namespace {

constexpr char const* kVerifiedDistribution = "ubuntu";
constexpr unsigned kVerifiedMajor = 24;
constexpr unsigned kVerifiedMinor = 4;

struct SRelease {
    unsigned major;
    unsigned minor;
};

// "24.04", "24.04.1": a number, a dot and a number, blanks allowed before each; the rest ignored.
std::optional<SRelease> ReadRelease(std::string const& text)
{
    std::istringstream in(text);
    unsigned major = 0, minor = 0;
    char separator = 0;
    if (!(in >> major) || !(in >> separator) || separator != '.' || !(in >> minor))
        return std::nullopt;
    return SRelease{major, minor};
}

} // namespace

SOSFacts CurrentOSFacts()
{
    return {QSysInfo::productType().toStdString(), QSysInfo::productVersion().toStdString(),
            QSysInfo::kernelType().toStdString(), QSysInfo::kernelVersion().toStdString()};
}

CSafeString Common_GetOSVersionStr() { return Common_GetOSVersionStr(CurrentOSFacts()); }

CSafeString Common_GetOSVersionStr(SOSFacts const& facts)
{
    std::string version = facts.productVersion == "unknown" ? std::string() : " " + facts.productVersion;
    CFormattedString text("%s%s - %u-bit (version %s)", facts.productType, version, 64u, facts.kernelVersion);
    return CSafeString(text.Text());
}

void Common_DisplayOSVersionInfo(CFormatInfo const& format, CFormatInfo const& secondFormat)
{
    Common_DisplayOSVersionInfo(format, secondFormat, CurrentOSFacts());
}

void Common_DisplayOSVersionInfo(CFormatInfo const& format, CFormatInfo const& /*secondFormat*/, SOSFacts const& facts)
{
    ZelLogger* log = CAppState::Log();
    CSafeString description = Common_GetOSVersionStr(facts);
    bool supported = true;
    if (facts.kernelType == "linux") {
        if (facts.productType != kVerifiedDistribution) {
            log->Write(TEST_STATUS_WARNING,
                       "Unknown Linux distribution installed. Stability issues can occur.(current: %s, verified: ubuntu)",
                       facts.productType);
        } else if (auto release = ReadRelease(facts.productVersion); !release) {
            log->Write(TEST_STATUS_ABORT, "Unknown version of Ubuntu (current: %s, required: %u.%u)", facts.productVersion,
                       kVerifiedMajor, kVerifiedMinor);
            supported = false;
        } else if (release->major < kVerifiedMajor ||
                   (release->major == kVerifiedMajor && release->minor < kVerifiedMinor)) {
            log->Write(TEST_STATUS_ABORT, "Unsupported version of Ubuntu (current: %02u.%02u, required: %02u.%02u)",
                       release->major, release->minor, kVerifiedMajor, kVerifiedMinor);
            supported = false;
        } else if (release->major != kVerifiedMajor || release->minor != kVerifiedMinor) {
            log->Write(TEST_STATUS_WARNING,
                       "Installed Ubuntu version is newer than the verified version. Stability issues can occur "
                       "(current: %02u.%02u, verified: %02u.%02u)",
                       release->major, release->minor, kVerifiedMajor, kVerifiedMinor);
        }
    }
    if (supported) {
        log->Write(TEST_STATUS_PASS, format, "%s", description);
        return;
    }
    log->Write(TEST_STATUS_ABORT, "%s", description);
    log->Write(TEST_STATUS_ERROR, "Tarnwick is not supported on this platform.");
}

EArchitectureType DiscoverArchitectureType() { return ArchitectureX64; }

char const* ArchitectureLabel(EArchitectureType type)
{
    switch (type) {
    case ArchitectureX64:
        return "x64";
    case ArchitectureARM64:
        return "ARM64";
    default:
        return "<unknown>";
    }
}

void DisplayHostArchitecture(CFormatInfo format)
{
    char const* label = ArchitectureLabel(CAppState::GetArchitectureType());
    CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Quiet, format, "System architecture: %s", label);
}

CSafeString RetrieveComputerName()
{
    char name[64] = {};
    if (gethostname(name, sizeof(name)) != 0)
        return CSafeString("Unknown Computer Name");
    name[sizeof(name) - 1] = '\0';
    return CSafeString(name);
}

CSafeString RetrieveUserName()
{
    char name[256] = {};
    if (getlogin_r(name, sizeof(name)) != 0)
        return CSafeString("Unknown User Name");
    return CSafeString(name);
}
