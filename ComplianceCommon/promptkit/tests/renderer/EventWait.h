#pragma once

#include "groundwork/Clock.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <chrono>

namespace prompttest {

// Runs the event loop until pred holds or `limit` of clock time has passed;
// returns pred(). The limit only guards against a hang.
template <typename Predicate>
bool WaitFor(Predicate pred, Clock::duration limit = std::chrono::seconds(20))
{
    const Deadline deadline(limit);
    while (!pred())
    {
        if (deadline.expired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        Clock::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline bool WaitUntilExposed(QWidget& widget)
{
    return WaitFor([&] { return widget.windowHandle() != nullptr && widget.windowHandle()->isExposed(); });
}

} // namespace prompttest
