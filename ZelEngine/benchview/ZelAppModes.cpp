// Test mode, validate-only, certification mode with the device information, and the report
// buttons.
#include <filesystem>

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QRadioButton>
#include <QUrl>

#include "conformkit/state/AppSettings.h"
#include "promptkit/CertificationModePopup.h"
#include "conformkit/state/DUTInfo.h"
#include "conformkit/log/Logger.h"
#include "benchview/TestSuiteItemModel.h"
#include "conformkit/log/TestSuiteLog.h"
#include "planreader/TestSuiteNode.h"
#include "planreader/TestSuiteState.h"
#include "conformkit/input/UIUpdate.h"
#include "benchview/ZelApp.h"
#include "benchview/ZelAppForm.h"

namespace {

ZelApp::UrlOpener& Opener()
{
    static ZelApp::UrlOpener opener = [](QUrl const& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

} // namespace

void ZelApp::SetUrlOpener(UrlOpener opener)
{
    Opener() = std::move(opener);
}

void ZelApp::on_complianceRadioButton_clicked()
{
    DoTestSuiteModeButtonClick(TestSuiteModeNormal, false);
}

void ZelApp::on_debugRadioButton_clicked()
{
    DoTestSuiteModeButtonClick(TestSuiteModeDebug, false);
}

void ZelApp::DoTestSuiteModeButtonClick(ETestSuiteMode tsm, bool doIfUnchanged)
{
    if (!doIfUnchanged && tsm == CAppState::TestSuiteMode())
        return;
    CAppState::TestSuiteMode(tsm);
    TestSuiteState* suite = m_currentTestSuite;
    if (suite != nullptr && suite->TestSuiteNode() != nullptr)
        suite->TestSuiteNode()->SetSelected(tsm == TestSuiteModeNormal, 0);
    if (m_treeModel)
        m_treeModel->RefreshAll();
}

void ZelApp::UpdateTestSuiteMode(ETestSuiteMode tsm, bool doAnyway)
{
    if (tsm == TestSuiteModeDebug)
        m_ui->debugRadioButton->setChecked(true);
    else
        m_ui->complianceRadioButton->setChecked(true);
    DoTestSuiteModeButtonClick(tsm, doAnyway);
}

void ZelApp::RunStateChanged(ERunState)
{
    if (m_treeModel)
        m_treeModel->RefreshAll();
}

void ZelApp::on_validateOnlyCheckBox_toggled(bool checked)
{
    CAppState::ExecutionType(checked ? ExecutionTypeValidate : ExecutionTypeNormal);
}

void ZelApp::on_deviceInfoButton_clicked()
{
    if (!CAppState::InCertificationMode()) {
        CAppState::Log()->DoWritePrintLnOnly(
            0, "Warning:  Clicked on Device Info button, but we're not in Certification Mode.");
        CUIUpdate::DoUpdate(true);
        return;
    }
    CDUTInfo info(true);
    auto dialog = std::make_unique<CertificationModePopup>(info.m_TID, info.m_TestBed, info.m_RoomNumber,
                                                           info.m_Comments, this);
    if (dialog->exec() == QDialog::Accepted) {
        info.m_TID = dialog->TID();
        info.m_TestBed = dialog->TestBed();
        info.m_RoomNumber = dialog->RoomNumber();
        info.m_Comments = dialog->Comments();
        info.Save();
        CAppState::DUTInfo(info);
        m_ui->deviceInfoLabel->setText(QString::fromUtf8(info.MakeDisplayString().get()));
    }
    dialog.release()->deleteLater();
}

QString ZelApp::ReportFolder()
{
    CSafeString folder;
    CAppSettings* settings = CAppState::AppSettings();
    if (!settings->GetAppSetting("LogOutputFolder", folder, ScopeUserApplication))
        folder = settings->AppName();
    // The same composition the report object uses for its run folders.
    std::filesystem::path const path = CTestSuiteLog::GetStemDirectory().to_path() / folder.to_path();
    return QString::fromStdString(path.lexically_normal().string());
}

void ZelApp::on_launchReportButton_clicked()
{
    CTestSuiteLog* report = CAppState::TestSuiteLog();
    if (report == nullptr || m_currentTestSuite == nullptr)
        return;
    Opener()(QUrl::fromLocalFile(QString::fromUtf8(report->GetAbsoluteFileName().get())));
}

void ZelApp::on_openReportDirButton_clicked()
{
    Opener()(QUrl::fromLocalFile(ReportFolder()));
}
