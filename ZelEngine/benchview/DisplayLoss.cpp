#include "benchview/DisplayLoss.h"

#include <atomic>
#include <cstring>
#include <utility>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>
#include <QThread>

namespace {

struct SWatch {
    std::function<void()> onLoss; // read and changed on the window's thread only
    std::atomic<QtMessageHandler> previous{nullptr};
    std::atomic<QLoggingCategory::CategoryFilter> previousFilter{nullptr};
    // What the logging rules say of the default category's warnings, which the watch keeps enabled.
    std::atomic<bool> warningsQuiet{false};
};

SWatch& Watch()
{
    static SWatch watch;
    return watch;
}

// Qt's own messages without a category of their own, the plugin's warning among them.
bool IsDefaultCategory(char const* category)
{
    return category == nullptr || std::strcmp(category, "default") == 0;
}

// Qt drops a warning of the default category before any handler sees it where the rules quiet
// those warnings: they stay enabled while the watch lives, and the handler quiets them instead.
void KeepDefaultWarnings(QLoggingCategory* category)
{
    SWatch& watch = Watch();
    // Unset only while the filter is being installed: the categories then still hold what the
    // rules gave them.
    if (QLoggingCategory::CategoryFilter const previous = watch.previousFilter.load())
        previous(category);
    if (!IsDefaultCategory(category->categoryName()))
        return;
    watch.warningsQuiet = !category->isWarningEnabled();
    category->setEnabled(QtWarningMsg, true);
}

// The rules alone decide again.
void RestoreFilter()
{
    if (QLoggingCategory::CategoryFilter const previous = Watch().previousFilter.exchange(nullptr))
        QLoggingCategory::installFilter(previous);
}

void OnMessage(QtMsgType type, QMessageLogContext const& context, QString const& message)
{
    SWatch& watch = Watch();
    bool const quiet = type == QtWarningMsg && IsDefaultCategory(context.category) && watch.warningsQuiet.load();
    // The log keeps why the program ends, unless the rules keep Qt's warnings out of it.
    if (QtMessageHandler const previous = watch.previous.load(); previous != nullptr && !quiet)
        previous(type, context, message);
    QCoreApplication const* application = QCoreApplication::instance();
    if (!DisplayLossWatch::IsLossWarning(type, message) || application == nullptr ||
        QThread::currentThread() != application->thread() || !watch.onLoss)
        return;
    // Once: the end may meet the broken connection again. Qt's messages on this thread go past
    // the handler from here on, so the rules must be Qt's own again.
    std::function<void()> const onLoss = std::exchange(watch.onLoss, nullptr);
    RestoreFilter();
    onLoss();
}

} // namespace

DisplayLossWatch::DisplayLossWatch(std::function<void()> onLoss)
{
    SWatch& watch = Watch();
    watch.onLoss = std::move(onLoss);
    watch.previous = qInstallMessageHandler(OnMessage);
    watch.previousFilter = QLoggingCategory::installFilter(KeepDefaultWarnings);
    // Once more with the previous filter known: a category made meanwhile gets the rules too.
    QLoggingCategory::installFilter(KeepDefaultWarnings);
}

DisplayLossWatch::~DisplayLossWatch()
{
    SWatch& watch = Watch();
    RestoreFilter();
    // The previous handler stays where a message of another thread may still be on its way to it.
    qInstallMessageHandler(watch.previous.load());
    watch.onLoss = nullptr;
}

bool DisplayLossWatch::IsLossWarning(QtMsgType type, QString const& message)
{
    return type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
}
