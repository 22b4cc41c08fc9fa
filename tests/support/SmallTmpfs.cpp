#include "SmallTmpfs.h"

#include "SandboxHome.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace benchtest {

SmallTmpfs::SmallTmpfs(std::size_t bytes)
{
    std::string pattern = (SandboxHome() / "tmpfs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder for a small file system");
    m_Folder = pattern;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    m_Mounted = ::mount("tmpfs", m_Folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs()
{
    if (m_Mounted)
        ::umount2(m_Folder.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
}

void SmallTmpfs::Fill() const
{
    const int file = ::open((m_Folder / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    const std::vector<char> block(4096, 'x');
    for (std::size_t size = block.size(); size > 0;) {
        const ssize_t written = ::write(file, block.data(), size);
        if (written < 0 && errno == EINTR)
            continue;
        // A part of the last page may still fit.
        if (written <= 0)
            size /= 2;
    }
    ::close(file);
}

std::string InChildWithFileSizeLimit(std::size_t limit, const std::function<std::string()>& body)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe to the child");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Refused writes are then answered with an error, not by the signal that ends the process.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit files{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &files);
        const std::string text = body();
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t written = ::write(channel[1], text.data() + done, text.size() - done);
            if (written <= 0)
                break;
            done += static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof(buffer))) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (child < 0)
        throw std::runtime_error("cannot start a child process");
    return text;
}

} // namespace benchtest
