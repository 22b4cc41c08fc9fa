#pragma once
// No core file from a program a test starts while the object lives: a crash the test makes on
// purpose would leave one in the program's working folder.
#include <sys/resource.h>

namespace benchtest {

class NoCoreFiles
{
public:
    NoCoreFiles()
    {
        getrlimit(RLIMIT_CORE, &m_Before);
        const rlimit none{0, m_Before.rlim_max};
        setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &m_Before); }
    NoCoreFiles(const NoCoreFiles&) = delete;
    NoCoreFiles& operator=(const NoCoreFiles&) = delete;

private:
    rlimit m_Before{};
};

} // namespace benchtest
