// The warning Qt's X11 plugin gives as it finds its display gone reaches the watch where the lab's
// logging rules quiet Qt's warnings, and only there: every other warning the rules quiet stays
// quiet, and once the watch has gone the rules alone decide again.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include "benchview/DisplayLoss.h"
#include "WindowFixture.h"

using namespace bvtest;

namespace {

std::vector<std::string>& Shown()
{
    static std::vector<std::string> shown;
    return shown;
}

// The handler the watch finds: what reaches it is what the program shows.
void Show(QtMsgType, QMessageLogContext const&, QString const& message)
{
    Shown().push_back(message.toStdString());
}

TEST(DisplayLossWatch, TheLossWarningReachesTheWatchHoweverQuietQtsWarningsAre)
{
    EnsureApplication();
    for (char const* rules : {"default.warning=false", "*.warning=false"}) {
        SCOPED_TRACE(rules);
        QLoggingCategory::setFilterRules(QString::fromLatin1(rules));
        QtMessageHandler const before = qInstallMessageHandler(Show);
        Shown().clear();
        int losses = 0;
        {
            DisplayLossWatch const watch([&losses] { ++losses; });
            qWarning("A warning the rules quiet.");
            // Rules given again while the watch lives: the plugin's warning is still kept.
            QLoggingCategory::setFilterRules(QString::fromLatin1(rules));
            qWarning("Another warning the rules quiet.");
            qCritical("A critical message the rules leave alone.");
            qWarning("The X11 connection broke (error 1). Did the X11 server die?");
            qWarning("The X11 connection broke: I/O error (code 1)");
        }
        qInstallMessageHandler(before);
        // Once only: the end the watch begins may meet the broken connection again.
        EXPECT_EQ(losses, 1);
        EXPECT_EQ(Shown(), std::vector<std::string>{"A critical message the rules leave alone."});
        EXPECT_FALSE(QLoggingCategory::defaultCategory()->isWarningEnabled());
    }
    QLoggingCategory::setFilterRules(QString());
}

} // namespace
