#include "benchview/ZelApp.h"

#include <string>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStatusBar>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QToolTip>

#include "conformkit/state/AppSettings.h"
#include "planreader/CallTree.h"
#include "conformkit/state/DUTInfo.h"
#include "conformkit/startup/SimulatedBench.h"
#include "benchview/FatalContext.h"
#include "promptkit/PopupBase.h"
#include "groundwork/QtSignaler.h"
#include "benchview/TestSuiteItemModel.h"
#include "benchview/TestSuiteListView.h"
#include "planreader/TestSuiteState.h"
#include "benchview/TestSuiteTreeView.h"
#include "benchview/TextOutputterGui.h"
#include "groundwork/UIHelperBase.h"
#include "conformkit/input/UserInputGUI.h"
#include "benchview/ZelAppForm.h"

ZelPopupBase* ZelApp::s_currentPopup = nullptr;
bool ZelApp::s_runInProgress = false;
std::atomic<bool> ZelApp::s_stopReached{false};
std::mutex ZelApp::s_popupMutex;

namespace {

bool ReadBoolSetting(char const* key)
{
    bool value = false;
    return CAppState::AppSettings()->GetAppSetting(sv_wrapper(key), value, ScopeUserApplication) && value;
}

} // namespace

ZelApp::ZelApp(std::uint32_t showInvalidTestSuites, std::uint32_t showUnrelatedTestSuites, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<ZelAppForm>()), m_showInvalidTestSuites(showInvalidTestSuites),
      m_showUnrelatedTestSuites(showUnrelatedTestSuites), m_testSuites(&m_suiteMap)
{
    m_outputter = &dynamic_cast<TextOutputterGui&>(*CAppState::Outputter());
    SetFatalContext("Fatal error initializing main window.");
    QToolTip::setFont(QApplication::font());
    CUserInputGUI::SetUserInputParent(this);
    m_ui->setupUi(this);
    m_outputter->Object(m_ui->testOutputRichTextEdit);
    ShowSimulatedBench();

    m_ui->lhsButtonsLayout->setAlignment(m_ui->runButton, Qt::AlignLeft);
    m_ui->lhsButtonsLayout->setAlignment(m_ui->reportButtonsLayout, Qt::AlignRight);
    m_ui->rhsMostButtonsLayout->setAlignment(m_ui->exitButton, Qt::AlignRight);
    m_ui->rhsButtonsLayout->setAlignment(m_ui->rhsMostButtonsLayout, Qt::AlignRight);

    bool const certification = ReadBoolSetting("CertificationMode");
    CAppState::InCertificationMode(certification);
    if (certification) {
        m_ui->deviceInfoLabel->setFrameStyle(QFrame::StyledPanel);
        m_ui->deviceInfoGroupBox->show();
        m_ui->deviceInfoGroupBox->setEnabled(true);
        m_ui->deviceInfoLabel->setText(QString::fromUtf8(CDUTInfo(true).MakeDisplayString().get()));
    } else {
        m_ui->deviceInfoGroupBox->hide();
    }
    m_outputter->SetupPalettes();
    m_ui->validateOnlyCheckBox->setVisible(ReadBoolSetting("AllowValidateTestSuiteOnly"));
    m_ui->validateOnlyCheckBox->setChecked(false);

    m_ui->passFailColorsLayout->setAlignment(Qt::AlignLeft);
    int const keyOffset =
        (m_ui->lhsAppControlsLayout->sizeHint().width() - m_ui->passFailColorsLayout->sizeHint().width()) / 2;
    QSizePolicy const spacerPolicy = m_ui->passFailLeadingSpacer->sizePolicy();
    m_ui->passFailLeadingSpacer->changeSize(keyOffset, m_ui->passFailLeadingSpacer->sizeHint().height(),
                                            spacerPolicy.horizontalPolicy(), spacerPolicy.verticalPolicy());
    m_ui->selectTestModeContentsLayout->setAlignment(Qt::AlignLeft);
    m_ui->appLayout->setColumnStretch(0, 2);
    m_ui->appLayout->setColumnStretch(1, 3);

    InitializeFilters();
    m_testSuitesModel = std::make_unique<QStandardItemModel>();
    m_testSuitesProxy = std::make_unique<TestSuitesListProxy>(m_testSuites);
    AttachTestSuitesModel();
    LoadTestSuites();
    connect(m_ui->testSuitesListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ZelApp::on_selectionChanged);
    ConnectPrompts();
    UpdateScreenConnect();
    m_constructed = true;
    CAppState::MainWindow(this);
    SelectFirstSuite();
}

ZelApp::~ZelApp()
{
    CAppState::MainWindow(nullptr);
    for (auto& connection : m_promptConnections)
        disconnect(connection);
    // The run driver and the tree refer to the suite states: they go first.
    if (m_runWatcher)
        m_runWatcher->waitForFinished();
    m_runWatcher.reset();
    m_callTree.reset();
    m_ui->testSuiteTreeView->CloseRuntimeInfo();
    m_ui->testSuiteTreeView->setModel(nullptr);
    m_treeModel.reset();
    m_testSuitesProxy.reset();
    m_testSuitesModel.reset();
    m_suiteMap.clear();
    m_suiteStates.clear();
    // A prompt still registered goes with the window.
    std::unique_ptr<ZelPopupBase> leftOpen(std::exchange(s_currentPopup, nullptr));
    leftOpen.reset();
    CUserInputGUI::SetUserInputParent(nullptr);
}

void ZelApp::ShowSimulatedBench()
{
    // A simulated verdict must never pass for a real one: the log pane that said so at start-up is
    // cleared when another suite is selected, the status bar keeps saying it.
    std::string const bench = SimulatedBench::SelectedFile();
    if (bench.empty())
        return;
    auto* label = new QLabel(QStringLiteral("Simulated bench: ") + QString::fromStdString(bench), m_ui->statusbar);
    label->setObjectName(QStringLiteral("simulatedBenchLabel"));
    // A permanent widget: no temporary status message hides it.
    m_ui->statusbar->addPermanentWidget(label, 1);
}

namespace {

// A prompt holds the run until the window has answered it; one the window can no longer answer
// reads closed by the program.
template <typename... Args>
auto Relayed(ZelApp* window, WindowCalls& calls, void (*slot)(Args...))
{
    return [window, &calls, slot](Args... args) {
        if (!calls.Call(window, [&] { slot(args...); }))
            UIHelperBase::UserInputState(EUserInputState::ClosedInSoftware);
    };
}

// A picker the window can no longer answer gives what its Cancel gives.
template <typename Result, typename... Args, typename Cancelled>
auto Relayed(ZelApp* window, WindowCalls& calls, Result (*slot)(Args...), Cancelled cancelled)
{
    return [window, &calls, slot, cancelled](Args... args) {
        std::optional<Result> result;
        calls.Call(window, [&] { result.emplace(slot(args...)); });
        return result ? std::move(*result) : cancelled();
    };
}

} // namespace

void ZelApp::ConnectPrompts()
{
    CQtSignaler* signaler = CAppState::QtSignaler();
    // Made on the run's thread: it waits there for the window, as a blocking queued connection would.
    auto const waiting = Qt::DirectConnection;
    WindowCalls& calls = m_windowCalls;
    m_promptConnections = {
        connect(signaler, &CQtSignaler::BooleanChoice, this, Relayed(this, calls, &ZelApp::CreateBooleanChoicePopup),
                waiting),
        connect(signaler, &CQtSignaler::GetInteger, this, Relayed(this, calls, &ZelApp::CreateGetIntegerPopup),
                waiting),
        connect(signaler, &CQtSignaler::SelectItem, this, Relayed(this, calls, &ZelApp::CreateSelectItemPopup),
                waiting),
        connect(signaler, &CQtSignaler::SelectMultipleItems, this,
                Relayed(this, calls, &ZelApp::CreateSelectMultipleItemsPopup), waiting),
        connect(signaler, &CQtSignaler::ShowInfo, this, Relayed(this, calls, &ZelApp::CreateShowInfoPopup), waiting),
    };
    connect(signaler, &CQtSignaler::CloseUserInput, this, qOverload<bool>(&ZelApp::ClosePopup));
    connect(signaler, &CQtSignaler::AbortTestSuite, this, &ZelApp::AbortTestSuite);
    auto const noFile = [] { return std::optional<CSafeString>(CSafeString("")); };
    connect(signaler, &CQtSignaler::PickSingleFile, this,
            Relayed(this, calls, qOverload<sv, sv, sv, sv>(&ZelApp::PickSingleFile), noFile), waiting);
    using PickDirectoryCall = std::optional<CSafeString> (*)(sv, sv, sv);
    PickDirectoryCall const pickDirectory = [](sv caption, sv dir, sv) { return PickDirectory(caption, dir); };
    connect(signaler, &CQtSignaler::PickDirectory, this, Relayed(this, calls, pickDirectory, noFile), waiting);
    auto const noFiles = [] {
        return make_custom_unique<std::optional<std::vector<CSafeString>>>(std::vector<CSafeString>{});
    };
    connect(signaler, &CQtSignaler::PickMultipleFiles, this,
            Relayed(this, calls, &ZelApp::PickMultipleFiles, noFiles), waiting);
}

TestSuiteItemModel* ZelApp::TreeModel() const
{
    return m_treeModel.get();
}

ZelPopupBase* ZelApp::CurrentPopup()
{
    std::lock_guard lock(s_popupMutex);
    return s_currentPopup;
}

void ZelApp::on_exitButton_clicked()
{
    close();
}

bool ZelApp::event(QEvent* event)
{
    return QMainWindow::event(event);
}

void ZelApp::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void ZelApp::closeEvent(QCloseEvent* event)
{
    if (m_ui->testSuiteTreeView->CloseRuntimeInfo() || !m_notRunning) {
        event->ignore();
        return;
    }
    event->accept();
    CUserInputGUI::SetUserInputParent(nullptr);
}

void ZelApp::mousePressEvent(QMouseEvent* event)
{
    TestSuiteTreeView* tree = m_ui->testSuiteTreeView;
    QPoint const position = event->position().toPoint();
    QPoint const inTree = tree->mapFrom(this, position);
    if (!tree->isEnabled() && event->button() == Qt::RightButton && tree->rect().contains(inTree)) {
        tree->ShowRuntimeInfo(tree->viewport()->mapFrom(this, position));
        return;
    }
    QMainWindow::mousePressEvent(event);
}

// Screens.

void ZelApp::UpdateScreenConnect()
{
    for (auto& connection : m_screenConnections)
        if (connection)
            disconnect(connection);
    QScreen* current = screen();
    if (current == nullptr)
        return;
    m_screenConnections = {
        connect(current, &QScreen::physicalDotsPerInchChanged, this, &ZelApp::on_physicalDotsPerInchChanged),
        connect(current, &QScreen::logicalDotsPerInchChanged, this, &ZelApp::on_logicalDotsPerInchChanged),
        connect(current, &QScreen::orientationChanged, this, &ZelApp::on_orientationChanged),
        connect(current, &QScreen::primaryOrientationChanged, this, &ZelApp::on_primaryOrientationChanged),
        connect(current, &QScreen::physicalSizeChanged, this, &ZelApp::on_physicalSizeChanged),
        connect(current, &QScreen::virtualGeometryChanged, this, &ZelApp::on_virtualGeometryChanged),
        connect(current, &QScreen::availableGeometryChanged, this, &ZelApp::on_availableGeometryChanged),
        connect(current, &QScreen::geometryChanged, this, &ZelApp::on_geometryChanged),
        connect(current, &QScreen::refreshRateChanged, this, &ZelApp::on_refreshRateChanged),
    };
}

void ZelApp::RepaintAndAdapt(bool reconnect)
{
    update(frameGeometry());
    if (reconnect)
        UpdateScreenConnect();
    adjustSize();
}

void ZelApp::on_primaryScreenChanged(QScreen*)
{
    RepaintAndAdapt(true);
}

void ZelApp::on_screenAdded(QScreen*)
{
    RepaintAndAdapt(true);
}

void ZelApp::on_screenRemoved(QScreen*)
{
    RepaintAndAdapt(true);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
void ZelApp::on_colorSchemeChanged(Qt::ColorScheme) {}
#endif

void ZelApp::on_virtualGeometryChanged(QRect)
{
    RepaintAndAdapt(false);
}

void ZelApp::on_updateDisplayButton_clicked()
{
    m_outputter->WriteOutput(false);
}
