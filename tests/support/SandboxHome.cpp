#include "SandboxHome.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace benchtest {
namespace {

struct Sandbox {
    std::filesystem::path root;

    Sandbox()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "benchtest-home-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create the sandbox home folder");
        root = pattern;
        const struct { const char* var; const char* sub; } folders[] = {
            {"HOME", ""},
            {"XDG_CONFIG_HOME", ".config"},
            {"XDG_DATA_HOME", ".local/share"},
            {"XDG_CACHE_HOME", ".cache"},
            {"XDG_STATE_HOME", ".local/state"},
            {"XDG_RUNTIME_DIR", "runtime"},
        };
        for (const auto& f : folders) {
            auto dir = root / f.sub;
            std::filesystem::create_directories(dir);
            setenv(f.var, dir.c_str(), 1);
        }
        std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        // Keep the system configuration folders inside the sandbox as well.
        auto sys = root / "etc-xdg";
        std::filesystem::create_directories(sys);
        setenv("XDG_CONFIG_DIRS", sys.c_str(), 1);
        auto sysData = root / "usr-share";
        std::filesystem::create_directories(sysData);
        setenv("XDG_DATA_DIRS", sysData.c_str(), 1);
    }

    ~Sandbox()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

} // namespace

const std::filesystem::path& SandboxHome()
{
    static Sandbox sandbox;
    return sandbox.root;
}

} // namespace benchtest
