// Initialisation library for the tests that start the real program. ScreenshotInit: once the
// window shows, it saves a picture of it, runs the demo suite (answering its prompts), saves a
// second picture and closes the window; the folder for the pictures comes from
// BENCHVIEW_SHOT_DIR. RunSuiteInit: the same without pictures for the suite the list names
// BENCHVIEW_RUN_SUITE (exit status 4 when the list lacks it); a file dialog is answered with the
// file BENCHVIEW_RUN_VIF names, when it names one. StartRunInit: starts a run of the first suite
// and leaves it running.
#include <cstdint>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "groundwork/SafeString.h"

class CAppSettings;
class ZelCustomConfiguration;

namespace {

// Short polls: a run timed by a benchmark should not wait for its driver. Two minutes in all.
constexpr int kPollMs = 20;
constexpr int kGiveUpPolls = 6000;

QWidget* MainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("ZelApp") && widget->isVisible())
            return widget;
    return nullptr;
}

void Save(QWidget* window, char const* name)
{
    QString const folder = qEnvironmentVariable("BENCHVIEW_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QPixmap picture = window->screen() != nullptr ? window->screen()->grabWindow(window->winId()) : QPixmap();
    if (picture.isNull())
        picture = window->grab();
    picture.save(folder + QLatin1Char('/') + QLatin1String(name));
}

// Selects the suite BENCHVIEW_RUN_SUITE names, when it names one; false when the list lacks it.
bool SelectNamedSuite(QWidget* window)
{
    QString const name = qEnvironmentVariable("BENCHVIEW_RUN_SUITE");
    if (name.isEmpty())
        return true;
    auto* list = window->findChild<QListView*>(QStringLiteral("testSuitesListView"));
    QAbstractItemModel* model = list != nullptr ? list->model() : nullptr;
    for (int row = 0; model != nullptr && row < model->rowCount(list->rootIndex()); ++row) {
        QModelIndex const index = model->index(row, 0, list->rootIndex());
        if (index.data().toString() == name) {
            list->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

// One step of the script; it re-arms itself until the window is closed.
void Step(int poll, bool started)
{
    QWidget* window = MainWindow();
    auto again = [poll](bool runStarted) { QTimer::singleShot(kPollMs, qApp, [poll, runStarted] { Step(poll + 1, runStarted); }); };
    if (poll > kGiveUpPolls) {
        QApplication::exit(3);
        return;
    }
    if (window == nullptr) {
        again(started);
        return;
    }
    auto* run = window->findChild<QPushButton*>(QStringLiteral("runButton"));
    if (!started) {
        if (run == nullptr || !run->isEnabled()) {
            again(false);
            return;
        }
        if (!SelectNamedSuite(window)) {
            QApplication::exit(4);
            return;
        }
        Save(window, "benchview-before-run.png");
        run->click();
        // Only a click that turned the button into "Abort" started a run.
        again(run->text() == QStringLiteral("Abort"));
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        // A file dialog takes no answer without a file name.
        auto* name = qobject_cast<QFileDialog*>(dialog) != nullptr
                         ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                         : nullptr;
        if (name != nullptr && qEnvironmentVariableIsSet("BENCHVIEW_RUN_VIF"))
            name->setText(qEnvironmentVariable("BENCHVIEW_RUN_VIF"));
        dialog->accept();
        again(true);
        return;
    }
    if (run->text() != QStringLiteral("Run") || !run->isEnabled()) {
        again(true);
        return;
    }
    Save(window, "benchview-after-run.png");
    window->close();
}

// Clicks "Run" once it can; the run is then left to itself.
void StartRun(int poll)
{
    QWidget* window = MainWindow();
    auto* run = window != nullptr ? window->findChild<QPushButton*>(QStringLiteral("runButton")) : nullptr;
    if (run != nullptr && run->isEnabled() && run->text() == QStringLiteral("Run")) {
        run->click();
        return;
    }
    if (poll > kGiveUpPolls) {
        QApplication::exit(3);
        return;
    }
    QTimer::singleShot(kPollMs, qApp, [poll] { StartRun(poll + 1); });
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t StartRunInit(CAppSettings*, CSafeString*,
                                                                             ZelCustomConfiguration**)
{
    QTimer::singleShot(kPollMs, qApp, [] { StartRun(0); });
    return 0;
}

extern "C" __attribute__((visibility("default"))) std::uint32_t ScreenshotInit(CAppSettings*, CSafeString*,
                                                                               ZelCustomConfiguration**)
{
    QTimer::singleShot(kPollMs, qApp, [] { Step(0, false); });
    return 0;
}

extern "C" __attribute__((visibility("default"))) std::uint32_t RunSuiteInit(CAppSettings* settings, CSafeString* text,
                                                                             ZelCustomConfiguration** configuration)
{
    return ScreenshotInit(settings, text, configuration);
}
