#include "benchview/DisplayLoss.h"

#include <atomic>
#include <utility>

#include <QCoreApplication>
#include <QString>
#include <QThread>

namespace {

struct SWatch {
    std::function<void()> onLoss; // read and changed on the window's thread only
    std::atomic<QtMessageHandler> previous{nullptr};
};

SWatch& Watch()
{
    static SWatch watch;
    return watch;
}

void OnMessage(QtMsgType type, QMessageLogContext const& context, QString const& message)
{
    SWatch& watch = Watch();
    // The log keeps why the program ends.
    if (QtMessageHandler const previous = watch.previous.load())
        previous(type, context, message);
    QCoreApplication const* application = QCoreApplication::instance();
    if (!DisplayLossWatch::IsLossWarning(type, message) || application == nullptr ||
        QThread::currentThread() != application->thread() || !watch.onLoss)
        return;
    // Once: the end may meet the broken connection again.
    std::function<void()> const onLoss = std::exchange(watch.onLoss, nullptr);
    onLoss();
}

} // namespace

DisplayLossWatch::DisplayLossWatch(std::function<void()> onLoss)
{
    SWatch& watch = Watch();
    watch.onLoss = std::move(onLoss);
    watch.previous = qInstallMessageHandler(OnMessage);
}

DisplayLossWatch::~DisplayLossWatch()
{
    SWatch& watch = Watch();
    // The previous handler stays where a message of another thread may still be on its way to it.
    qInstallMessageHandler(watch.previous.load());
    watch.onLoss = nullptr;
}

bool DisplayLossWatch::IsLossWarning(QtMsgType type, QString const& message)
{
    return type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
}
