#pragma once

#include "groundwork/QtSignaler.h"
#include "groundwork/UIHelperBase.h"
#include "promptkit/ResultSummary.h"
#include "groundwork/SafeString.h"

#include <QDialog>

#include <array>
#include <memory>

class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// Live run counters of one node of the test-suite tree; refreshes whenever the
// signal object reports new results.
class TestSuiteRuntimeInfo : public QDialog, public UIHelperBase
{
    Q_OBJECT

public:
    enum ERow
    {
        TimesExecutedRow,
        TimesFailedRow,
        TestsRunRow,
        PassedRow,
        WarningsRow,
        FailedRow,
        AbortedRow,
        RowCount
    };

    // The counters belong to the test-suite tree and must outlive the dialog.
    TestSuiteRuntimeInfo(sv_wrapper const& title, sv_wrapper const& nodeLabel, ResultSummary& results,
                         bool showTestCounts, QWidget* parent);
    ~TestSuiteRuntimeInfo() override;

    void ShowResults(bool showTestCounts);

private slots:
    void UpdateResultsLabels();

private:
    struct Form
    {
        QVBoxLayout* verticalLayout_2 = nullptr;
        QLabel* nodeLabel = nullptr;
        QWidget* resultsWidget = nullptr;
        QGridLayout* gridLayout = nullptr;
        std::array<QLabel*, RowCount> captions{};
        std::array<QLabel*, RowCount> values{};
        QDialogButtonBox* okButton = nullptr;

        void setupUi(QDialog* dialog);
    };

    void ShowRow(ERow row, std::uint32_t value, bool red);

    std::unique_ptr<Form> m_Form;
    ResultSummary& m_Results;
    CSafeString m_NodeLabel;
};
