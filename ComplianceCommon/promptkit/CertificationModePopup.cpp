#include "promptkit/CertificationModePopup.h"

#include "promptkit/PromptText.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

constexpr char kRequiredMark[] =
    "<html><head/><body><p><span style=\" font-weight:700; color:#ff0000;\">*</span></p></body></html>";
constexpr Qt::Alignment kCaptionAlignment = Qt::AlignRight | Qt::AlignVCenter;

QLabel* MakeCaption(QDialog* dialog, char const* name, char const* text, int minimumWidth, QWidget* buddy)
{
    auto* label = new QLabel(dialog);
    label->setObjectName(name);
    label->setText(text);
    label->setMinimumWidth(minimumWidth);
    label->setAlignment(kCaptionAlignment);
    label->setBuddy(buddy);
    return label;
}

QLineEdit* MakeField(QDialog* dialog, char const* name)
{
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(name);
    edit->setFixedWidth(150);
    return edit;
}

QLabel* MakeRequiredMark(QDialog* dialog, char const* name)
{
    auto* label = new QLabel(dialog);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setText(kRequiredMark);
    return label;
}

} // namespace

void CertificationModePopup::Form::setupUi(QDialog* dialog)
{
    dialog->setObjectName("CertificationModePopup");
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setFixedSize(319, 222);
    dialog->setWindowTitle("Device Under Test Certification Info");

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSizeConstraint(QLayout::SetFixedSize);

    dataGridLayout = new QGridLayout();
    dataGridLayout->setObjectName("dataGridLayout");
    dataGridLayout->setVerticalSpacing(10);
    {
        const QMargins margins = dataGridLayout->contentsMargins();
        dataGridLayout->setContentsMargins(margins.left(), margins.top(), margins.right(), 4);
    }
    verticalLayout->addLayout(dataGridLayout);

    testIdEdit = MakeField(dialog, "testIdEdit");
    testIdLabel = MakeCaption(dialog, "testIdLabel", "Test ID Number (TID):", 83, testIdEdit);
    testIdReqLabel = MakeRequiredMark(dialog, "testIdReqLabel");
    dataGridLayout->addWidget(testIdLabel, 0, 0, kCaptionAlignment);
    dataGridLayout->addWidget(testIdEdit, 0, 1);
    dataGridLayout->addWidget(testIdReqLabel, 0, 2, Qt::AlignLeft | Qt::AlignVCenter);

    testBedEdit = MakeField(dialog, "testBedEdit");
    testBedLabel = MakeCaption(dialog, "testBedLabel", "Test Bed:", 33, testBedEdit);
    dataGridLayout->addWidget(testBedLabel, 1, 0, kCaptionAlignment);
    dataGridLayout->addWidget(testBedEdit, 1, 1);

    roomNumberEdit = MakeField(dialog, "roomNumberEdit");
    roomNumberLabel = MakeCaption(dialog, "roomNumberLabel", "Room Number:", 59, roomNumberEdit);
    roomNumberReqLabel = MakeRequiredMark(dialog, "roomNumberReqLabel");
    dataGridLayout->addWidget(roomNumberLabel, 2, 0, Qt::AlignRight);
    dataGridLayout->addWidget(roomNumberEdit, 2, 1);
    dataGridLayout->addWidget(roomNumberReqLabel, 2, 2);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    verticalLayout->addLayout(horizontalLayout);

    commentsEdit = new QPlainTextEdit(dialog);
    commentsEdit->setObjectName("commentsEdit");
    commentsEdit->setFixedSize(256, 100);
    commentsLabel = new QLabel(dialog);
    commentsLabel->setObjectName("commentsLabel");
    commentsLabel->setText("Comments:");
    commentsLabel->setBuddy(commentsEdit);
    horizontalLayout->addWidget(commentsLabel, 0, Qt::AlignTop | Qt::AlignRight);
    horizontalLayout->addWidget(commentsEdit);

    exitButtonBox = new QDialogButtonBox(dialog);
    exitButtonBox->setObjectName("exitButtonBox");
    exitButtonBox->setOrientation(Qt::Horizontal);
    exitButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    verticalLayout->addWidget(exitButtonBox);

    QObject::connect(exitButtonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(exitButtonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

CertificationModePopup::CertificationModePopup(CSafeString const& tid, CSafeString const& testBed,
                                               CSafeString const& roomNumber, CSafeString const& comments,
                                               QWidget* parent)
    : QDialog(parent)
    , m_Form(std::make_unique<Form>())
    , m_TID(tid)
    , m_TestBed(testBed)
    , m_RoomNumber(roomNumber)
    , m_Comments(comments)
{
    Form& form = *m_Form;
    form.setupUi(this);
    connect(this, &QDialog::accepted, this, &CertificationModePopup::on_CertificationModePopup_accepted);
    connect(this, &QDialog::rejected, this, &CertificationModePopup::on_CertificationModePopup_rejected);

    form.testIdEdit->setText(ToQString(m_TID));
    form.testBedEdit->setText(ToQString(m_TestBed));
    form.roomNumberEdit->setText(ToQString(m_RoomNumber));
    form.commentsEdit->setPlainText(ToQString(m_Comments));
}

CertificationModePopup::~CertificationModePopup() = default;

void CertificationModePopup::on_CertificationModePopup_accepted()
{
    Form& form = *m_Form;
    m_TID = ToSafeString(form.testIdEdit->text());
    m_TestBed = ToSafeString(form.testBedEdit->text());
    m_RoomNumber = ToSafeString(form.roomNumberEdit->text());
    m_Comments = ToSafeString(form.commentsEdit->toPlainText());
}

void CertificationModePopup::on_CertificationModePopup_rejected() {}
