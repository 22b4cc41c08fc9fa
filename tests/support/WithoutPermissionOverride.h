#pragma once
// For tests of folders an account may not write: root may write any folder, so the thread that
// checks gives up the capabilities that let it.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace benchtest {

// This thread checks file permissions as an account without privileges does, also when it runs as
// root: a folder it may not write stays unwritable.
class WithoutPermissionOverride
{
public:
    WithoutPermissionOverride()
    {
        if (syscall(SYS_capget, &m_Header, m_Saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_Saved[0], m_Saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        m_Dropped = syscall(SYS_capset, &m_Header, reduced) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (m_Dropped)
            syscall(SYS_capset, &m_Header, m_Saved);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct m_Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_Saved[2] = {};
    bool m_Dropped = false;
};

} // namespace benchtest
