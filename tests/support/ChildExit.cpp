#include "ChildExit.h"

#include "groundwork/Clock.h"

#include <csignal>
#include <sys/wait.h>

namespace benchtest
{

int ExitCodeWithinAMinute(pid_t child)
{
    const Deadline patience(std::chrono::seconds(60));
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (patience.expired()) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        Clock::real_sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace benchtest
