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
        PointHomeAt(root);
    }

    ~Sandbox()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

} // namespace

void PointHomeAt(const std::filesystem::path& root)
{
    const struct { const char* var; const char* sub; } folders[] = {
        {"HOME", ""},
        {"XDG_CONFIG_HOME", ".config"},
        {"XDG_DATA_HOME", ".local/share"},
        {"XDG_CACHE_HOME", ".cache"},
        {"XDG_STATE_HOME", ".local/state"},
        {"XDG_RUNTIME_DIR", "runtime"},
        // The system configuration folders stay inside as well.
        {"XDG_CONFIG_DIRS", "etc-xdg"},
        {"XDG_DATA_DIRS", "usr-share"},
    };
    for (const auto& f : folders) {
        auto dir = root / f.sub;
        std::filesystem::create_directories(dir);
        setenv(f.var, dir.c_str(), 1);
    }
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

const std::filesystem::path& SandboxHome()
{
    static Sandbox sandbox;
    return sandbox.root;
}

} // namespace benchtest
