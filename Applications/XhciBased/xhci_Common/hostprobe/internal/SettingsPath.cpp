#include "internal/SettingsPath.h"

#include "conformkit/startup/LibWrapper.h"

namespace hostprobe {

CSafeString TestServicesSetting(const char* name)
{
    return MakePath({"HKEY_LOCAL_MACHINE", "Software/Ulvar", "TestServices", name},
                    std::filesystem::path::format::generic_format);
}

} // namespace hostprobe
