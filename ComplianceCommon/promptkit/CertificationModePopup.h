#pragma once

#include "groundwork/SafeString.h"

#include <QDialog>

#include <memory>

class QDialogButtonBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

// Identity of the device under test in certification mode. The values change
// only when the operator accepts; nothing is validated.
class CertificationModePopup : public QDialog
{
    Q_OBJECT

public:
    CertificationModePopup(CSafeString const& tid, CSafeString const& testBed, CSafeString const& roomNumber,
                           CSafeString const& comments, QWidget* parent);
    ~CertificationModePopup() override;

    CSafeString TID() const { return m_TID; }
    CSafeString TestBed() const { return m_TestBed; }
    CSafeString RoomNumber() const { return m_RoomNumber; }
    CSafeString Comments() const { return m_Comments; }

protected slots:
    void on_CertificationModePopup_accepted();
    void on_CertificationModePopup_rejected();

private:
    struct Form
    {
        QVBoxLayout* verticalLayout = nullptr;
        QGridLayout* dataGridLayout = nullptr;
        QLabel* testIdLabel = nullptr;
        QLineEdit* testIdEdit = nullptr;
        QLabel* testIdReqLabel = nullptr;
        QLabel* testBedLabel = nullptr;
        QLineEdit* testBedEdit = nullptr;
        QLabel* roomNumberLabel = nullptr;
        QLineEdit* roomNumberEdit = nullptr;
        QLabel* roomNumberReqLabel = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
        QLabel* commentsLabel = nullptr;
        QPlainTextEdit* commentsEdit = nullptr;
        QDialogButtonBox* exitButtonBox = nullptr;

        void setupUi(QDialog* dialog);
    };

    std::unique_ptr<Form> m_Form;
    CSafeString m_TID;
    CSafeString m_TestBed;
    CSafeString m_RoomNumber;
    CSafeString m_Comments;
};
