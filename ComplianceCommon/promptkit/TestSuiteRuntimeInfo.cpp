#include "promptkit/TestSuiteRuntimeInfo.h"

#include "promptkit/PromptText.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

struct ResultRow
{
    char const* captionName;
    char const* captionText;
    char const* valueName;
    bool showsTestCounts;
};

constexpr std::array<ResultRow, TestSuiteRuntimeInfo::RowCount> kResultRows{{
    {"timesExecutedLabel",
     "<html><head/><body><p><span style=\" font-size:10pt; font-weight:700;\">Times Executed:</span></p></body></html>",
     "timesExecuted", false},
    {"timesFailedLabel", "Times Failed:", "timesFailed", false},
    {"testsRunLabel",
     "<html><head/><body><p><span style=\" font-size:10pt; font-weight:700;\">Tests Run:</span></p></body></html>",
     "testsRun", true},
    {"passedLabel", "Passed:", "passed", true},
    {"warningsLabel", "Passed (with Warnings):", "warnings", true},
    {"failedLabel", "Failed:", "failed", true},
    {"abortedLabel", "Failed (with Abort):", "aborted", true},
}};

QString Red(QString const& text)
{
    return QStringLiteral("<div style=\"color: #FF0000\">") + text + QStringLiteral("</div>");
}

QFont BoldFont(QWidget const* widget)
{
    QFont font = widget->font();
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

void TestSuiteRuntimeInfo::Form::setupUi(QDialog* dialog)
{
    dialog->setObjectName("TestSuiteRuntimeInfo");
    dialog->resize(258, 218);
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dialog->setMinimumWidth(258);
    dialog->setMaximumWidth(258);

    verticalLayout_2 = new QVBoxLayout(dialog);
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setSizeConstraint(QLayout::SetFixedSize);

    nodeLabel = new QLabel(dialog);
    nodeLabel->setObjectName("nodeLabel");
    nodeLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    nodeLabel->setFixedWidth(240);
    nodeLabel->setFont(BoldFont(nodeLabel));
    nodeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    nodeLabel->setWordWrap(true);
    nodeLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    nodeLabel->setText("Node Label");
    verticalLayout_2->addWidget(nodeLabel);

    resultsWidget = new QWidget(dialog);
    resultsWidget->setObjectName("resultsWidget");
    resultsWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resultsWidget->setMinimumWidth(240);
    verticalLayout_2->addWidget(resultsWidget);

    gridLayout = new QGridLayout(resultsWidget);
    gridLayout->setObjectName("gridLayout");
    gridLayout->setSizeConstraint(QLayout::SetFixedSize);
    {
        const QMargins margins = gridLayout->contentsMargins();
        gridLayout->setContentsMargins(20, margins.top(), margins.right(), margins.bottom());
    }

    for (int row = 0; row < RowCount; ++row)
    {
        QLabel* caption = new QLabel(resultsWidget);
        caption->setObjectName(kResultRows[row].captionName);
        caption->setMinimumWidth(76);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setTextInteractionFlags(Qt::NoTextInteraction);
        caption->setText(kResultRows[row].captionText);
        gridLayout->addWidget(caption, row, 0, Qt::AlignRight);
        captions[row] = caption;

        QLabel* value = new QLabel(resultsWidget);
        value->setObjectName(kResultRows[row].valueName);
        value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        value->setMinimumWidth(100);
        value->setFont(BoldFont(value));
        value->setTextInteractionFlags(Qt::NoTextInteraction);
        gridLayout->addWidget(value, row, 1);
        values[row] = value;
    }

    okButton = new QDialogButtonBox(dialog);
    okButton->setObjectName("okButton");
    okButton->setOrientation(Qt::Horizontal);
    okButton->setStandardButtons(QDialogButtonBox::Ok);
    okButton->setCenterButtons(true);
    verticalLayout_2->addWidget(okButton, 0, Qt::AlignHCenter);

    QObject::connect(okButton, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(okButton, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

TestSuiteRuntimeInfo::TestSuiteRuntimeInfo(sv_wrapper const& title, sv_wrapper const& nodeLabel,
                                           ResultSummary& results, bool showTestCounts, QWidget* parent)
    : QDialog(parent)
    , m_Form(std::make_unique<Form>())
    , m_Results(results)
    , m_NodeLabel(nodeLabel)
{
    m_Form->setupUi(this);

    QString windowTitle = ToQString(title);
    if (showTestCounts)
        windowTitle += QStringLiteral(" Results");
    setWindowTitle(windowTitle);

    ShowResults(showTestCounts);

    if (parent != nullptr)
    {
        QWidget* anchor = qobject_cast<QWidget*>(parent->parent());
        if (anchor == nullptr)
            anchor = parent;
        move(anchor->mapToGlobal(QPoint(0, 0)));
    }

    UpdateResultsLabels();

    if (CQtSignaler* signaler = UIHelperBase::m_UISignaler)
        connect(signaler, &CQtSignaler::UpdateResults, this, &TestSuiteRuntimeInfo::UpdateResultsLabels);
}

TestSuiteRuntimeInfo::~TestSuiteRuntimeInfo() = default;

void TestSuiteRuntimeInfo::ShowResults(bool showTestCounts)
{
    for (int row = 0; row < RowCount; ++row)
    {
        const bool visible = kResultRows[row].showsTestCounts == showTestCounts;
        m_Form->captions[row]->setVisible(visible);
        m_Form->values[row]->setVisible(visible);
    }
}

void TestSuiteRuntimeInfo::ShowRow(ERow row, std::uint32_t value, bool red)
{
    const QString number = QString::number(value);
    m_Form->values[row]->setText(red ? Red(number) : number);
    // Rebuilt from the plain caption each time, so refreshes never nest the colour.
    const QString caption = QString::fromUtf8(kResultRows[row].captionText);
    m_Form->captions[row]->setText(red ? Red(caption) : caption);
}

void TestSuiteRuntimeInfo::UpdateResultsLabels()
{
    using C = ResultSummary;
    const std::uint32_t runs = m_Results.Get(C::Runs);
    const std::uint32_t failedRuns = m_Results.Get(C::FailedRuns);
    const std::uint32_t testsRun = m_Results.Get(C::TestsRun);
    const std::uint32_t passed = m_Results.Get(C::TestsPassed);
    const std::uint32_t warnings = m_Results.Get(C::TestsWithWarnings);
    const std::uint32_t aborted = m_Results.Get(C::TestsAborted);
    const std::uint32_t withFailure = m_Results.Get(C::TestsFailed);

    // Every test run either passed or ended with a failure or an abort, so the
    // tests that failed without an abort are what remains after the passed and
    // the aborted ones. The counters are read one by one while the run goes on,
    // so a momentary mismatch must not wrap below zero.
    const std::uint32_t notPassed = testsRun > passed ? testsRun - passed : 0;
    const std::uint32_t failedOnly = notPassed > aborted ? notPassed - aborted : 0;

    m_Form->nodeLabel->setText(ToQString(m_NodeLabel));
    ShowRow(AbortedRow, aborted, aborted != 0);
    ShowRow(FailedRow, failedOnly, withFailure != 0);
    ShowRow(WarningsRow, warnings, false);
    ShowRow(PassedRow, passed, false);
    ShowRow(TestsRunRow, testsRun, false);
    ShowRow(TimesExecutedRow, runs, false);
    ShowRow(TimesFailedRow, failedRuns, failedRuns != 0);
}
