#pragma once
// For tests of folders an account may not write or list: root may write and list any folder, so
// the thread that checks gives up the capabilities that let it, and so do the programs it starts.
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace benchtest {

// What lets root past a folder's permissions.
inline constexpr int kPermissionOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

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
        for (const int capability : kPermissionOverrides)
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

// The programs this thread starts from now on check file permissions as an account without
// privileges does, also when they run as root: the capabilities leave the thread's bounding and
// inheritable sets for good, so call it on a thread of its own. False when root could not give
// them up.
inline bool StartProgramsWithoutPermissionOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    bool dropped = true;
    for (const int capability : kPermissionOverrides) {
        data[capability / 32].inheritable &= ~(1u << (capability % 32));
        dropped = prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) == 0 && dropped;
    }
    dropped = syscall(SYS_capset, &header, data) == 0 && dropped;
    // Another account has nothing to give up.
    return dropped || geteuid() != 0;
}

} // namespace benchtest
