#include "benchview/WindowCalls.h"

#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace {

struct SCall {
    bool ran = false;      // to its end
    bool finished = false; // run, or gone unrun
};

// Finishes its call as it goes: after the call has run, or unrun with the event carrying it.
class FinishMark
{
public:
    FinishMark(std::shared_ptr<WindowCalls::SShared> shared, std::shared_ptr<SCall> call)
        : m_shared(std::move(shared)), m_call(std::move(call))
    {
    }
    ~FinishMark()
    {
        std::lock_guard guard(m_shared->lock);
        m_call->finished = true;
        m_shared->changed.notify_all();
    }
    FinishMark(FinishMark const&) = delete;
    FinishMark& operator=(FinishMark const&) = delete;

    void Ran()
    {
        std::lock_guard guard(m_shared->lock);
        m_call->ran = true;
    }

private:
    std::shared_ptr<WindowCalls::SShared> m_shared;
    std::shared_ptr<SCall> m_call;
};

} // namespace

WindowCalls::WindowCalls() : m_shared(std::make_shared<SShared>()) {}

bool WindowCalls::Call(QObject* context, std::function<void()> const& call)
{
    std::shared_ptr<SShared> const shared = m_shared;
    {
        std::lock_guard guard(shared->lock);
        if (shared->givenUp)
            return false;
    }
    if (QThread::currentThread() == context->thread()) {
        call();
        return true;
    }
    auto state = std::make_shared<SCall>();
    auto mark = std::make_shared<FinishMark>(shared, state);
    QMetaObject::invokeMethod(
        context,
        [mark, shared, &call] {
            {
                std::lock_guard guard(shared->lock);
                if (shared->givenUp)
                    return;
            }
            call();
            mark->Ran();
        },
        Qt::QueuedConnection);
    // The event holds the only mark now: it finishes the call as it goes.
    mark.reset();
    std::unique_lock lock(shared->lock);
    // A wait for the window as long as it answers, as the blocking connection's.
    shared->changed.wait(lock, [&] { return state->finished || shared->givenUp; });
    return state->ran;
}

void WindowCalls::GiveUp()
{
    std::lock_guard guard(m_shared->lock);
    m_shared->givenUp = true;
    m_shared->changed.notify_all();
}
