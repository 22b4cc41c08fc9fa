// The suite list: discovery in the working folder, admission, initialisation, the filter combo
// box, and selecting a suite for display.
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTextEdit>

#include "conformkit/state/AppState.h"
#include "planreader/CallTree.h"
#include "conformkit/state/CustomConfiguration.h"
#include "benchview/TestSuiteItemModel.h"
#include "benchview/TestSuiteListView.h"
#include "planreader/TestSuiteNode.h"
#include "planreader/TestSuiteState.h"
#include "benchview/TestSuiteTreeView.h"
#include "benchview/TextOutputterGui.h"
#include "benchview/ZelApp.h"
#include "benchview/ZelAppForm.h"

namespace {

constexpr unsigned kRelatedBit = 2;
constexpr unsigned kRunnableBit = 4;
constexpr unsigned kHiddenBit = 8;
constexpr char const* kChapterSuitesFolder = "suites";

bool Admitted(unsigned access, bool showUnrelated)
{
    bool const related = (access & kRelatedBit) != 0;
    return showUnrelated || access == kRelatedBit || (related && (access & kRunnableBit) != 0) ||
           (related && (access & kHiddenBit) == 0);
}

bool LessIgnoringCase(QString const& a, QString const& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

} // namespace

bool ZelApp::IsTestSuiteFile(QString const& path)
{
    QString const name = QFileInfo(path).fileName();
    qsizetype const dot = name.lastIndexOf(QLatin1Char('.'));
    // ".daduvuvi" alone is a hidden file without an extension.
    if (dot <= 0)
        return false;
    return name.mid(dot).compare(QStringLiteral(".daduvuvi"), Qt::CaseInsensitive) == 0;
}

void ZelApp::InitializeFilters()
{
    ZelCustomConfiguration* configuration = CAppState::CustomConfiguration();
    auto const* filters = configuration != nullptr ? &configuration->TestSuiteFilters() : nullptr;
    bool const none = filters == nullptr || filters->Empty() ||
                      (filters->Filters().size() == 1 && filters->Filters().front().Unrestricted());
    QComboBox* combo = m_ui->filtersCombo;
    if (none) {
        m_ui->filtersLabel->hide();
        combo->hide();
        CAppState::CurrentFilter(-1);
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
        return;
    }
    int width = combo->width() + 2 * combo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    QFontMetrics const metrics(combo->font());
    for (auto const& filter : filters->Filters()) {
        QString const label = QString::fromUtf8(filter.Label().get());
        combo->addItem(label);
        width = std::max(width, metrics.horizontalAdvance(label));
    }
    combo->view()->setMinimumWidth(width);
    CAppState::CurrentFilter(0);
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

void ZelApp::AttachTestSuitesModel()
{
    m_testSuitesProxy->setSourceModel(m_testSuitesModel.get());
    m_ui->testSuitesListView->setModel(m_testSuitesProxy.get());
    m_ui->testSuitesListView->setRootIndex(m_testSuitesProxy->mapFromSource(m_testSuitesModel->indexFromItem(
        m_testSuitesModel->invisibleRootItem())));
}

void ZelApp::InitializeSuiteStates(std::vector<TestSuiteState*> const& states)
{
    for (TestSuiteState* state : states)
        state->Initialize();
}

void ZelApp::ShowPlaceholderTree(QString const& text)
{
    auto placeholder = std::make_unique<QStandardItemModel>();
    placeholder->appendRow(new QStandardItem(text));
    m_ui->testSuiteTreeView->setModel(placeholder.get());
    m_placeholderModel = std::move(placeholder);
}

void ZelApp::ClearSuiteDisplay()
{
    // Nothing may point at a state the load is about to destroy.
    m_ui->testSuiteTreeView->CloseRuntimeInfo();
    ShowPlaceholderTree(QStringLiteral("No Test Suite selected."));
    m_treeModel.reset();
    m_currentTestSuite = nullptr;
    m_callTree.reset();
    m_currentSourceIndex = QModelIndex();
}

void ZelApp::LoadTestSuites()
{
    m_suiteListLoaded = false;
    ClearSuiteDisplay();
    m_suiteMap.clear();
    m_suiteStates.clear();
    m_testSuitesModel->clear();
    AttachTestSuitesModel();
    m_ui->testOutputRichTextEdit->clear();
    m_ui->testOutputRichTextEdit->insertPlainText(QStringLiteral("Initializing test suites..."));

    std::vector<TestSuiteState*> admitted;
    QDir const folder(QDir::currentPath());
    // The chapter suites lie in the working folder's "suites" folder, beside the test libraries.
    QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    entries += QDir(folder.filePath(QString::fromLatin1(kChapterSuitesFolder))).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (QFileInfo const& entry : entries) {
        QString const path = entry.absoluteFilePath();
        if (!IsTestSuiteFile(path))
            continue;
        auto const access = CDOMDocTestSuite::ShouldLoad(path);
        if (!Admitted(static_cast<unsigned>(access), m_showUnrelatedTestSuites != 0))
            continue;
        m_suiteStates.push_back(std::make_unique<TestSuiteState>(path, access));
        admitted.push_back(m_suiteStates.back().get());
    }
    InitializeSuiteStates(admitted);

    for (TestSuiteState* state : admitted) {
        if (m_showInvalidTestSuites == 0 && !state->m_Parsed)
            continue;
        // Names differing only in case are one entry; the later state wins.
        QString const name = state->TestName();
        for (auto it = m_suiteMap.begin(); it != m_suiteMap.end(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                m_suiteMap.erase(it);
                break;
            }
        m_suiteMap.insert(name, state);
    }
    m_ui->testSuitesListView->SetTestSuites(m_testSuites);

    QStringList names = m_suiteMap.keys();
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    if (!names.isEmpty()) {
        m_ui->testSuitesListView->setEnabled(true);
        for (QString const& name : names)
            m_testSuitesModel->appendRow(new QStandardItem(name));
        m_suiteListLoaded = true;
        m_currentSourceIndex = m_testSuitesModel->index(0, 0);
        m_ui->testModeGroupBox->setEnabled(true);
        m_ui->runButton->setEnabled(true);
        m_ui->exitButton->setEnabled(true);
        m_notRunning = true;
        m_ui->testSuitesListView->setFocus(Qt::OtherFocusReason);
        if (m_constructed)
            SelectFirstSuite();
        return;
    }
    m_ui->testOutputRichTextEdit->clear();
    m_ui->testOutputRichTextEdit->insertPlainText(QStringLiteral("No test suite selected."));
    m_testSuitesModel->insertRow(0, new QStandardItem(QStringLiteral("No Test Suites Found")));
    m_ui->testSuitesListView->setEnabled(false);
    m_ui->testSuiteTreeView->setEnabled(false);
    m_ui->exitButton->setEnabled(true);
    m_ui->testModeGroupBox->setEnabled(false);
    m_ui->runButton->setEnabled(false);
    m_notRunning = true;
}

void ZelApp::SelectFirstSuite()
{
    // The list would do this when it gains the focus; a window that is never activated (no
    // window manager, a remote display) must still show its first suite.
    QModelIndex const first = m_testSuitesProxy->index(0, 0, m_ui->testSuitesListView->rootIndex());
    if (m_suiteListLoaded && first.isValid() && !m_ui->testSuitesListView->currentIndex().isValid())
        m_ui->testSuitesListView->setCurrentIndex(first);
}

void ZelApp::on_refreshTestSuitesButton_clicked()
{
    LoadTestSuites();
}

void ZelApp::on_filtersCombo_currentIndexChanged(int index)
{
    CAppState::CurrentFilter(index);
    if (m_constructed)
        LoadTestSuites();
}

TestSuiteState* ZelApp::FindTestSuiteState(QString const& name)
{
    if (name.isEmpty())
        return m_currentTestSuite;
    TestSuiteState* found = nullptr;
    for (auto it = m_suiteMap.cbegin(); it != m_suiteMap.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            found = it.value();
    m_currentTestSuite = found;
    return found;
}

void ZelApp::on_selectionChanged(QItemSelection const& selected, QItemSelection const&)
{
    QModelIndexList const indexes = selected.indexes();
    if (indexes.isEmpty())
        return;
    try {
        SelectTestSuite(indexes.front());
    } catch (std::exception const&) {
    }
}

void ZelApp::on_testSuitesListView_activated(QModelIndex index)
{
    SelectTestSuite(index);
    StartTestSuite();
}

void ZelApp::SelectTestSuite(QModelIndex const& index)
{
    m_ui->testSuitesListView->SetTestSuites(m_testSuites);
    m_currentSourceIndex = m_testSuitesProxy->mapToSource(index);
    QString const name =
        m_currentSourceIndex.model() != nullptr ? m_currentSourceIndex.data(Qt::DisplayRole).toString() : QString();
    TestSuiteState* suite = FindTestSuiteState(name);

    bool shown = false;
    EPaletteType mode = PaletteAlternative;
    if (!m_suiteListLoaded) {
        if (!m_constructed) {
            m_ui->runButton->setEnabled(false);
            m_ui->testSuiteTreeView->setEnabled(false);
            return;
        }
    } else if (suite != nullptr) {
        shown = suite->m_Parsed;
        mode = shown ? PaletteNormal : PaletteAlternative;
    }
    m_outputter->ClearOutput(mode);
    m_ui->testSuiteTreeView->CloseRuntimeInfo();

    if (suite != nullptr) {
        suite->Activate(nullptr);
        m_ui->testOutputRichTextEdit->moveCursor(QTextCursor::Start);
        m_ui->testSuiteTreeView->setModel(nullptr);
        m_treeModel.reset();
        m_treeModel = std::make_unique<TestSuiteItemModel>(suite);
        CTestSuiteNode* root = m_treeModel->RootNode();
        connect(root, &CTestSuiteNode::UpdateExecutionType, this, &ZelApp::UpdateExecutionType);
        connect(root, &CTestSuiteNode::UpdateTestSuiteMode, this, &ZelApp::UpdateTestSuiteMode);
        connect(root, &CTestSuiteNode::UpdateTestSuiteState, this, &ZelApp::RunStateChanged);
        m_treeModel->EmitSuiteSettings();
        m_ui->testSuiteTreeView->setModel(m_treeModel.get());
        m_ui->testSuiteTreeView->setHeaderHidden(suite->m_Parsed);
        m_ui->testSuiteTreeView->expandAll();
        m_ui->testSuiteTreeView->setItemsExpandable(false);
        bool const usable = suite->m_Parsed && suite->m_Runnable;
        m_ui->complianceRadioButton->setEnabled(usable);
        m_ui->debugRadioButton->setEnabled(usable);
        m_ui->validateOnlyCheckBox->setEnabled(usable);
        m_outputter->WriteOutput(false);
        if (suite->m_Parsed)
            m_outputter->WriteOutput(false);
    }
    m_ui->runButton->setEnabled(shown && suite != nullptr && suite->m_Runnable);
    m_ui->testSuiteTreeView->setEnabled(shown);
}
