#include "benchview/ZelAppForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextEdit>

#include "benchview/TestSuiteListView.h"
#include "benchview/TestSuiteTreeView.h"

namespace {

QString Tr(char const* text)
{
    return QCoreApplication::translate("ZelApp", text);
}

template <typename Widget>
Widget* Make(QWidget* parent, char const* name, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setSizePolicy(horizontal, vertical);
    return widget;
}

template <typename Widget>
Widget* MakeButton(QWidget* parent, char const* name, char const* text)
{
    auto* button = Make<Widget>(parent, name, QSizePolicy::Maximum, QSizePolicy::Fixed);
    button->setText(Tr(text));
    return button;
}

template <typename Layout>
Layout* MakeLayout(char const* name)
{
    auto* layout = new Layout();
    layout->setObjectName(QString::fromLatin1(name));
    return layout;
}

void SetFrame(QFrame* frame, QFrame::Shape shape, int lineWidth, int midLineWidth)
{
    frame->setFrameShape(shape);
    frame->setLineWidth(lineWidth);
    frame->setMidLineWidth(midLineWidth);
}

QLabel* MakeLabel(QWidget* parent, char const* name, char const* text)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setText(Tr(text));
    return label;
}

} // namespace

void ZelAppForm::setupUi(QMainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("ZelApp"));
    window->resize(900, 719);
    window->setWindowTitle(Tr("ZelApp"));
    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    appLayout = new QGridLayout(centralwidget);
    appLayout->setObjectName(QStringLiteral("appLayout"));

    selectTestSuiteLabel = MakeLabel(centralwidget, "selectTestSuiteLabel", "Select Test Suite");
    appLayout->addWidget(selectTestSuiteLabel, 0, 0);
    lhsAppControlsLayout = MakeLayout<QVBoxLayout>("lhsAppControlsLayout");
    appLayout->addLayout(lhsAppControlsLayout, 1, 0);

    testSuitesListView = Make<TestSuiteListView>(centralwidget, "testSuitesListView", QSizePolicy::Expanding,
                                                 QSizePolicy::Expanding);
    QSizePolicy listPolicy = testSuitesListView->sizePolicy();
    listPolicy.setVerticalStretch(1);
    testSuitesListView->setSizePolicy(listPolicy);
    testSuitesListView->setMinimumSize(0, 100);
    testSuitesListView->setMaximumSize(16777215, 100);
    SetFrame(testSuitesListView, QFrame::Panel, 2, 1);
    testSuitesListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    testSuitesListView->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    testSuitesListView->setTabKeyNavigation(true);
    testSuitesListView->setUniformItemSizes(true);
    lhsAppControlsLayout->addWidget(testSuitesListView);
    selectTestSuiteLabel->setBuddy(testSuitesListView);

    testSuiteFiltersLayout = MakeLayout<QHBoxLayout>("testSuiteFiltersLayout");
    filtersLabel = MakeLabel(centralwidget, "filtersLabel", "Filters");
    filtersCombo = Make<QComboBox>(centralwidget, "filtersCombo", QSizePolicy::Expanding, QSizePolicy::Fixed);
    filtersCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filtersLabel->setBuddy(filtersCombo);
    refreshTestSuitesButton = MakeButton<QPushButton>(centralwidget, "refreshTestSuitesButton", "Refresh Test Suites");
    testSuiteFiltersLayout->addWidget(filtersLabel);
    testSuiteFiltersLayout->addWidget(filtersCombo);
    testSuiteFiltersLayout->addItem(new QSpacerItem(14, 14, QSizePolicy::Fixed, QSizePolicy::Minimum));
    testSuiteFiltersLayout->addWidget(refreshTestSuitesButton);
    lhsAppControlsLayout->addLayout(testSuiteFiltersLayout);

    testModeGroupBox =
        Make<QGroupBox>(centralwidget, "testModeGroupBox", QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    testModeGroupBox->setTitle(Tr("Select Test Mode"));
    selectTestModeContentsLayout = new QGridLayout(testModeGroupBox);
    selectTestModeContentsLayout->setObjectName(QStringLiteral("selectTestModeContentsLayout"));
    complianceRadioButton = MakeButton<QRadioButton>(testModeGroupBox, "complianceRadioButton", "Compliance Test");
    complianceRadioButton->setChecked(true);
    validateOnlyCheckBox = MakeButton<QCheckBox>(testModeGroupBox, "validateOnlyCheckBox", "Validate Test Suite Only");
    validateOnlyCheckBox->setEnabled(false);
    debugRadioButton = MakeButton<QRadioButton>(testModeGroupBox, "debugRadioButton", "Debug");
    testModeButtonGroup = new QButtonGroup(window);
    testModeButtonGroup->setObjectName(QStringLiteral("testModeButtonGroup"));
    testModeButtonGroup->addButton(debugRadioButton);
    testModeButtonGroup->addButton(complianceRadioButton);
    selectTestModeContentsLayout->addWidget(complianceRadioButton, 0, 0);
    selectTestModeContentsLayout->addWidget(validateOnlyCheckBox, 0, 1);
    selectTestModeContentsLayout->addWidget(debugRadioButton, 1, 0);
    lhsAppControlsLayout->addWidget(testModeGroupBox);
    lhsAppControlsLayout->addItem(new QSpacerItem(40, 13, QSizePolicy::Expanding, QSizePolicy::Minimum));

    passFailColorsLayout = MakeLayout<QHBoxLayout>("passFailColorsLayout");
    passFailLeadingSpacer = new QSpacerItem(14, 0, QSizePolicy::Minimum, QSizePolicy::Preferred);
    passedLabel = Make<QLabel>(centralwidget, "passedLabel", QSizePolicy::Maximum, QSizePolicy::Fixed);
    passedLabel->setText(Tr("Test Passed"));
    passedLabel->setStyleSheet(QStringLiteral("background-color: rgb(0, 255, 0);"));
    passedLabel->setFrameShape(QFrame::Box);
    passedLabel->setLineWidth(1);
    passedLabel->setAlignment(Qt::AlignCenter);
    failedLabel = Make<QLabel>(centralwidget, "failedLabel", QSizePolicy::Maximum, QSizePolicy::Fixed);
    failedLabel->setText(Tr("Test Failed"));
    failedLabel->setEnabled(false);
    failedLabel->setStyleSheet(QStringLiteral(
        "background-color: rgb(191, 0, 0);\ncolor: rgb(255, 255, 255);\nborder: 1px solid black;"));
    failedLabel->setFrameShape(QFrame::NoFrame);
    failedLabel->setTextFormat(Qt::PlainText);
    failedLabel->setAlignment(Qt::AlignCenter);
    passFailColorsLayout->addItem(passFailLeadingSpacer);
    passFailColorsLayout->addWidget(passedLabel);
    passFailColorsLayout->addWidget(failedLabel);
    lhsAppControlsLayout->addLayout(passFailColorsLayout);
    lhsAppControlsLayout->addItem(new QSpacerItem(40, 13, QSizePolicy::Expanding, QSizePolicy::Minimum));

    testSuiteLayout = MakeLayout<QVBoxLayout>("testSuiteLayout");
    testSuiteInfoLayout = MakeLayout<QHBoxLayout>("testSuiteInfoLayout");
    testSuiteLabel = MakeLabel(centralwidget, "testSuiteLabel", "Select Test");
    testSuiteInfoLabel = MakeLabel(centralwidget, "testSuiteInfoLabel", "Right-click on tests for more information");
    testSuiteInfoLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    testSuiteInfoLayout->addWidget(testSuiteLabel);
    testSuiteInfoLayout->addWidget(testSuiteInfoLabel);
    testSuiteLayout->addLayout(testSuiteInfoLayout);
    testSuiteTreeView =
        Make<TestSuiteTreeView>(centralwidget, "testSuiteTreeView", QSizePolicy::Expanding, QSizePolicy::Expanding);
    testSuiteTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    testSuiteTreeView->setStyleSheet(QStringLiteral(
        "QTreeView::branch {  border-image: url(none.png); }\nselection-background-color: rgba(85, 255, 255. "
        "255);\nselection-color: rgba(255, 0, 0, 255);\n\nbackground-color: red;\ncolor: rgba(85, 255, 127, 255);"));
    SetFrame(testSuiteTreeView, QFrame::WinPanel, 2, 1);
    testSuiteTreeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    testSuiteTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    testSuiteTreeView->setRootIsDecorated(false);
    testSuiteTreeView->setUniformRowHeights(true);
    testSuiteTreeView->setItemsExpandable(false);
    testSuiteTreeView->setHeaderHidden(true);
    testSuiteTreeView->setExpandsOnDoubleClick(false);
    testSuiteInfoLabel->setBuddy(testSuiteTreeView);
    testSuiteLayout->addWidget(testSuiteTreeView);
    lhsAppControlsLayout->addLayout(testSuiteLayout);

    deviceInfoGroupBox = new QGroupBox(centralwidget);
    deviceInfoGroupBox->setObjectName(QStringLiteral("deviceInfoGroupBox"));
    deviceInfoGroupBox->setTitle(Tr("Device Under Test"));
    deviceInfoGroupBox->setEnabled(false);
    deviceInfoLayout = new QHBoxLayout(deviceInfoGroupBox);
    deviceInfoLayout->setObjectName(QStringLiteral("deviceInfoLayout"));
    deviceInfoButton = MakeButton<QPushButton>(deviceInfoGroupBox, "deviceInfoButton", "Device Info");
    deviceInfoLabel = new QLabel(deviceInfoGroupBox);
    deviceInfoLabel->setObjectName(QStringLiteral("deviceInfoLabel"));
    deviceInfoLabel->setFrameShape(QFrame::Box);
    deviceInfoLayout->addWidget(deviceInfoButton);
    deviceInfoLayout->addWidget(deviceInfoLabel);
    lhsAppControlsLayout->addWidget(deviceInfoGroupBox);

    testDescLayout = MakeLayout<QHBoxLayout>("testDescLayout");
    testDescLabel = MakeLabel(centralwidget, "testDescLabel", "Optional Test Description");
    testDescLineEdit = new QLineEdit(centralwidget);
    testDescLineEdit->setObjectName(QStringLiteral("testDescLineEdit"));
    testDescLabel->setBuddy(testDescLineEdit);
    testDescLayout->addWidget(testDescLabel);
    testDescLayout->addWidget(testDescLineEdit);
    lhsAppControlsLayout->addLayout(testDescLayout);

    testOutputRichTextEdit = new QTextEdit(centralwidget);
    testOutputRichTextEdit->setObjectName(QStringLiteral("testOutputRichTextEdit"));
    testOutputRichTextEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    testOutputRichTextEdit->setAutoFillBackground(true);
    SetFrame(testOutputRichTextEdit, QFrame::WinPanel, 3, 1);
    testOutputRichTextEdit->setFrameShadow(QFrame::Sunken);
    testOutputRichTextEdit->setUndoRedoEnabled(false);
    testOutputRichTextEdit->setReadOnly(true);
    testOutputRichTextEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    appLayout->addWidget(testOutputRichTextEdit, 1, 1);

    lhsButtonsLayout = MakeLayout<QHBoxLayout>("lhsButtonsLayout");
    runButton = MakeButton<QPushButton>(centralwidget, "runButton", "Run");
    runButton->setEnabled(false);
    reportButtonsLayout = MakeLayout<QHBoxLayout>("reportButtonsLayout");
    launchReportButton = MakeButton<QPushButton>(centralwidget, "launchReportButton", "Launch Report Viewer");
    launchReportButton->setEnabled(false);
    openReportDirButton = MakeButton<QPushButton>(centralwidget, "openReportDirButton", "Open Report Directory");
    reportButtonsLayout->addWidget(launchReportButton);
    reportButtonsLayout->addWidget(openReportDirButton);
    lhsButtonsLayout->addWidget(runButton);
    lhsButtonsLayout->addLayout(reportButtonsLayout);
    appLayout->addLayout(lhsButtonsLayout, 2, 0);

    rhsButtonsLayout = MakeLayout<QHBoxLayout>("rhsButtonsLayout");
    rhsMostButtonsLayout = MakeLayout<QHBoxLayout>("rhsMostButtonsLayout");
    updateDisplayButton = MakeButton<QPushButton>(centralwidget, "updateDisplayButton", "Update Display");
    exitButton = MakeButton<QPushButton>(centralwidget, "exitButton", "Exit");
    exitButton->setEnabled(false);
    exitButton->setStyleSheet(QString());
    rhsMostButtonsLayout->addWidget(updateDisplayButton);
    rhsMostButtonsLayout->addWidget(exitButton);
    rhsButtonsLayout->addLayout(rhsMostButtonsLayout);
    appLayout->addLayout(rhsButtonsLayout, 2, 1);

    window->setCentralWidget(centralwidget);
    menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setGeometry(QRect(0, 0, 900, 33));
    window->setMenuBar(menubar);
    statusbar = new QStatusBar(window);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    window->setStatusBar(statusbar);

    QWidget::setTabOrder(testSuitesListView, filtersCombo);
    QWidget::setTabOrder(filtersCombo, refreshTestSuitesButton);
    QWidget::setTabOrder(refreshTestSuitesButton, complianceRadioButton);
    QWidget::setTabOrder(complianceRadioButton, debugRadioButton);
    QWidget::setTabOrder(debugRadioButton, testSuiteTreeView);
    QWidget::setTabOrder(testSuiteTreeView, deviceInfoButton);
    QWidget::setTabOrder(deviceInfoButton, testDescLineEdit);
    QWidget::setTabOrder(testDescLineEdit, testOutputRichTextEdit);
    QWidget::setTabOrder(testOutputRichTextEdit, runButton);
    QWidget::setTabOrder(runButton, launchReportButton);
    QWidget::setTabOrder(launchReportButton, openReportDirButton);
    QWidget::setTabOrder(openReportDirButton, updateDisplayButton);
    QWidget::setTabOrder(updateDisplayButton, exitButton);

    QMetaObject::connectSlotsByName(window);
}
