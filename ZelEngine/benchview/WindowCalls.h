#pragma once
// What the run asks of the window and waits for (a prompt, a file picker), made on the window's
// thread as a blocking queued connection makes it, with one difference: the window can give its
// calls up. A window whose display has gone answers nothing more, and the run must not wait for it.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

class WindowCalls
{
public:
    WindowCalls();

    // Runs `call` on the thread of `context` (directly on that thread itself) and waits until it
    // has run or its event has gone unrun with `context`. True when it ran; false also when the
    // calls were given up first: `call` then never begins.
    bool Call(QObject* context, std::function<void()> const& call);
    // From now on no call begins and no caller waits. Only on the window's thread, by a caller that
    // never returns into a call it runs inside of: that call's caller is let go while it is still
    // running.
    void GiveUp();

    struct SShared {
        std::mutex lock;
        std::condition_variable changed;
        bool givenUp = false;
    };

private:
    // Shared with the calls on their way, which may outlive their window.
    std::shared_ptr<SShared> m_shared;
};
