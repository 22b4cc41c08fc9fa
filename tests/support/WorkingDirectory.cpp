#include "WorkingDirectory.h"

#include "SandboxHome.h"

#include <atomic>
#include <string>
#include <unistd.h>

ScratchFolder::ScratchFolder()
{
    static std::atomic<unsigned> counter{0};
    m_Path = benchtest::SandboxHome() / ("scratch-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(m_Path);
    m_Path = std::filesystem::canonical(m_Path);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}
