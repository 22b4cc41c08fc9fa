#pragma once
// ZelApp: the main window of the graphical application. It lists the suites of the working
// folder, shows the selected suite's tree, runs it on a pool thread, hosts every prompt as a
// dialog and ends each run with the status word and the report.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QFutureWatcher>
#include <QItemSelection>
#include <QMainWindow>
#include <QMap>
#include <QMetaObject>
#include <QModelIndex>
#include <QThreadPool>

#include "conformkit/state/AppState.h"
#include "groundwork/CustomUniquePtr.h"
#include "planreader/Node.h"
#include "groundwork/SafeString.h"
#include "groundwork/TestStatus.h"
#include "groundwork/UIEnums.h"
#include "benchview/WindowCalls.h"

class CCallTree;
class QAbstractItemModel;
class QStandardItemModel;
class QScreen;
class TestSuiteItemModel;
class TestSuiteState;
class TestSuitesListProxy;
class TextOutputterGui;
class ZelPopupBase;
struct ZelAppForm;

class ZelApp : public QMainWindow
{
    Q_OBJECT

public:
    using sv = sv_wrapper;
    using SuiteMap = QMap<QString, TestSuiteState*>;

    ZelApp(std::uint32_t showInvalidTestSuites, std::uint32_t showUnrelatedTestSuites, QWidget* parent = nullptr);
    ~ZelApp() override;

    // Opens a report or folder; tests replace it so nothing reaches the desktop.
    using UrlOpener = std::function<bool(QUrl const&)>;
    static void SetUrlOpener(UrlOpener opener);

    // For the run worker and tests.
    CCallTree* CallTree() const { return m_callTree.get(); }
    TestSuiteState* CurrentTestSuite() const { return m_currentTestSuite; }
    int RunState() const { return m_runState.load(); }
    bool NotRunning() const { return m_notRunning.load(); }
    bool ReportAvailable() const { return m_reportAvailable.load(); }
    TestSuiteItemModel* TreeModel() const;
    QFutureWatcher<bool>* RunWatcher() const { return m_runWatcher.get(); }
    static ZelPopupBase* CurrentPopup();
    // The folder the reports of the next run go to.
    static QString ReportFolder();

    static bool IsTestSuiteFile(QString const& path);
    void UpdateScreenConnect();
    void StartTestSuite();
    // What the window was doing when a signal came, read on the signal's own thread, where a run
    // whose suite has not ended is asked to abort: the window answers when it gets to it, and by
    // then the run may have ended.
    struct SSignalMoment {
        int signal = 0;
        bool running = false;   // a run was in progress
        bool abortable = false; // and its suite had not yet ended
        bool requested = false; // and the signal made its abort request
    };
    SSignalMoment SignalMoment(int signal);
    // Whether a signal at this moment gives the program's exit code (128 + it): not at a finished
    // run's verdict, where the program ends as closing the window would.
    static bool SignalDecidesExit(SSignalMoment const& at) { return !(at.running && !at.abortable); }
    // A signal asks the program to end: a run is aborted as by the Abort button and the program
    // ends once its report is written, with 128 + the signal; a run whose suite had ended keeps
    // its end and the program ends as closing the window would; without a run it ends now, with
    // 128 + the signal.
    void StopForSignal(SSignalMoment const& came);
    // The window's display has gone, and its thread cannot go back to the event loop: the run is
    // stopped as by a hang-up, and the thread answers what the run still asks of the window
    // without the display until the run has ended. Returns the exit code the hang-up would give,
    // with no event loop of this thread left to run (nothing opens on the display); the caller
    // ends the program from there.
    int StopForLostDisplay();
    void SetRunState(int state);
    void SelectTestSuite(QModelIndex const& index);
    TestSuiteState* FindTestSuiteState(QString const& name);

public slots:
    void on_primaryScreenChanged(QScreen* screen);
    void on_screenAdded(QScreen* screen);
    void on_screenRemoved(QScreen* screen);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Qt 6.4 has no colour-scheme signal; the slot exists where Qt has one.
    void on_colorSchemeChanged(Qt::ColorScheme colorScheme);
#endif

    static void CreateBooleanChoicePopup(EUIMode mode, std::uint32_t timeout, sv text, bool* returnValue,
                                         sv truePromptText, sv falsePromptText,
                                         gui::EAbortPromptState showAbortTestSuitePrompt,
                                         sv abortTestSuitePromptText);
    static void CreateGetIntegerPopup(EUIMode mode, std::uint32_t timeout, sv text, sv additionalText,
                                      std::uintptr_t* returnValue, ENumericBase base, bool setInitialValue,
                                      std::uintptr_t max, std::uintptr_t min, sv acceptPromptText,
                                      sv rejectPromptText, gui::EAbortPromptState showAbortTestSuitePrompt,
                                      sv abortTestSuitePromptText);
    static void CreateSelectItemPopup(EUIMode mode, std::uint32_t timeout, sv text, std::vector<CSafeString> items,
                                      std::int32_t* returnValue, sv acceptPromptText, sv rejectPromptText,
                                      gui::EAbortPromptState showAbortTestSuitePrompt, sv abortTestSuitePromptText);
    static void CreateSelectMultipleItemsPopup(EUIMode mode, std::uint32_t timeout, sv text,
                                               std::vector<CSafeString> items,
                                               std::vector<std::int32_t>** returnValues, sv acceptPromptText,
                                               sv rejectPromptText, gui::EAbortPromptState showAbortTestSuitePrompt,
                                               sv abortTestSuitePromptText);
    static void CreateShowInfoPopup(EUIMode mode, std::uint32_t timeout, sv text, bool canClose, sv closePromptText,
                                    EUIEmphasis emphasis, gui::EAbortPromptState showAbortTestSuitePrompt,
                                    sv abortTestSuitePromptText);
    static void ClosePopup(bool doThrow);
    static void ClosePopup() { ClosePopup(false); }
    static QObject* WorkingWindow();
    static std::optional<CSafeString> PickSingleFile(sv caption, sv dir, sv filter, sv cla);
    static std::optional<CSafeString> PickSingleFile(sv caption, sv dir, sv filter)
    {
        return PickSingleFile(caption, dir, filter, sv());
    }
    static std::optional<CSafeString> PickDirectory(sv caption, sv dir);
    static custom_unique_ptr<std::optional<std::vector<CSafeString>>> PickMultipleFiles(sv caption, sv dir,
                                                                                      sv filter, sv cla);
    void UpdateExecutionType(ETestSuiteExecutionType et);
    void UpdateTestSuiteMode(ETestSuiteMode tsm, bool doAnyway);
    void RunStateChanged(ERunState rs);

private slots:
    static void OpenPopup(ZelPopupBase* popup);
    static void DialogDestroyed() {}
    bool AbortTestSuite(bool fromMainWindow);
    void on_exitButton_clicked();
    void on_runButton_clicked();
    void on_testSuitesListView_activated(QModelIndex index);
    void on_selectionChanged(QItemSelection const& selected, QItemSelection const& deselected);
    void LoadTestSuites();
    void on_openReportDirButton_clicked();
    void on_launchReportButton_clicked();
    void on_validateOnlyCheckBox_toggled(bool checked);
    void on_updateDisplayButton_clicked();
    void on_refreshTestSuitesButton_clicked();
    void on_filtersCombo_currentIndexChanged(int index);
    void on_complianceRadioButton_clicked();
    void on_debugRadioButton_clicked();
    void DoTestSuiteModeButtonClick(ETestSuiteMode tsm, bool doIfUnchanged);
    void DoTestSuiteModeButtonClick(ETestSuiteMode tsm) { DoTestSuiteModeButtonClick(tsm, false); }
    void on_physicalDotsPerInchChanged(double) {}
    void on_logicalDotsPerInchChanged(double) {}
    void on_orientationChanged(Qt::ScreenOrientation) {}
    void on_primaryOrientationChanged(Qt::ScreenOrientation) {}
    void on_physicalSizeChanged(QSizeF) {}
    void on_virtualGeometryChanged(QRect rect);
    void on_availableGeometryChanged(QRect) {}
    void on_geometryChanged(QRect) {}
    void on_refreshRateChanged(double) {}
    void on_deviceInfoButton_clicked();
    void RunFinished();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend bool RunCallTreeWorker(ZelApp* window);

    void InitializeFilters();
    void AttachTestSuitesModel();
    static void InitializeSuiteStates(std::vector<TestSuiteState*> const& states);
    void ClearSuiteDisplay();
    void SelectFirstSuite();
    void ShowPlaceholderTree(QString const& text);
    void ConnectPrompts();
    // "Simulated bench: <file>" in the status bar while a bench serves the window.
    void ShowSimulatedBench();
    void ReportStartFailure(QString const& text);
    void RestoreAfterFailedStart();
    void RepaintAndAdapt(bool reconnect);
    static void LogAndShow(TEST_STATUS status, ELogLevel level, QString const& text);
    // What a new abort request does in the window: it is logged and the open prompt ends.
    void AnnounceAbort(bool fromMainWindow);

    std::array<QMetaObject::Connection, 9> m_screenConnections;
    std::atomic<bool> m_suiteListLoaded{false};
    std::unique_ptr<ZelAppForm> m_ui;
    std::unique_ptr<QStandardItemModel> m_testSuitesModel;
    std::unique_ptr<TestSuitesListProxy> m_testSuitesProxy;
    QModelIndex m_currentSourceIndex;
    std::atomic<bool> m_reportAvailable{false};
    std::unique_ptr<QFutureWatcher<bool>> m_runWatcher;
    std::uint32_t m_showInvalidTestSuites;
    std::uint32_t m_showUnrelatedTestSuites;
    std::atomic<int> m_runState{0};
    // A signal asked the program to end once the run has finished.
    bool m_exitAfterRun = false;
    std::unique_ptr<CCallTree> m_callTree;
    // The states of the listed suites; the map is keyed by the name the list shows.
    std::vector<std::unique_ptr<TestSuiteState>> m_suiteStates;
    SuiteMap m_suiteMap;
    SuiteMap* m_testSuites;
    std::atomic<TestSuiteState*> m_currentTestSuite{nullptr};
    std::atomic<bool> m_notRunning{false};
    bool m_constructed = false;
    TextOutputterGui* m_outputter = nullptr;
    std::array<QMetaObject::Connection, 5> m_promptConnections;
    // The prompts and pickers the run waits on.
    WindowCalls m_windowCalls;
    std::unique_ptr<TestSuiteItemModel> m_treeModel;
    std::unique_ptr<QAbstractItemModel> m_placeholderModel;
    // Runs get a pool of their own, so a run never starves what it waits for on the global pool.
    QThreadPool m_runPool;

    // A stop has asked the program to end: no prompt or picker waits for an answer any more.
    static bool StopAsked();

    static ZelPopupBase* s_currentPopup;
    static bool s_runInProgress;
    // The window has taken a stop of the run, before the signal thread may have said its signal.
    static std::atomic<bool> s_stopReached;
    static std::mutex s_popupMutex;
};

// The additional text of an integer prompt with its valid range, in blue, as rich text.
CSafeString IntegerPromptText(sv_wrapper const& additionalText, ENumericBase base, std::uintptr_t max,
                              std::uintptr_t min);

// The body of one run, on a pool thread.
bool RunCallTreeWorker(ZelApp* window);
