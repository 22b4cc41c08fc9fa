#include "internal/PopupBaseForm.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QSpacerItem* MakeVerticalSpacer(int height)
{
    return new QSpacerItem(20, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
}

// Frameless, top-left, word-wrapped text the operator can select and copy.
QLabel* MakeSelectableText(QWidget* parent, char const* name, char const* text)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFrameShape(QFrame::NoFrame);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(text);
    return label;
}

} // namespace

void Ui_ZelPopupBase::setupUi(QDialog* dialog)
{
    dialog->setObjectName("ZelPopupBase");
    dialog->resize(392, 151);
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dialog->setMinimumWidth(392);
    dialog->setSizeGripEnabled(false);
    dialog->setWindowTitle("Tarnwick");

    popupLayout = new QHBoxLayout(dialog);
    popupLayout->setObjectName("popupLayout");
    popupLayout->setSpacing(3);
    popupLayout->setSizeConstraint(QLayout::SetFixedSize);
    {
        const QMargins margins = popupLayout->contentsMargins();
        popupLayout->setContentsMargins(7, margins.top(), margins.right(), margins.bottom());
    }

    messageBoxIcon = new QLabel(dialog);
    messageBoxIcon->setObjectName("messageBoxIcon");
    messageBoxIcon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    messageBoxIcon->setTextInteractionFlags(Qt::NoTextInteraction);
    popupLayout->addWidget(messageBoxIcon);

    contentsWidget = new QWidget(dialog);
    contentsWidget->setObjectName("contentsWidget");
    contentsWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    contentsWidget->setMinimumWidth(374);
    popupLayout->addWidget(contentsWidget);

    contentsLayout = new QVBoxLayout(contentsWidget);
    contentsLayout->setObjectName("contentsLayout");
    contentsLayout->setSpacing(3);
    contentsLayout->setSizeConstraint(QLayout::SetFixedSize);
    contentsLayout->setContentsMargins(0, 0, 0, 0);

    infoText = MakeSelectableText(contentsWidget, "infoText", "Popup Text");
    infoText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    infoText->setMinimumWidth(175);
    infoText->setLineWidth(0);
    infoText->setTextFormat(Qt::AutoText);
    contentsLayout->addWidget(infoText);

    spacerBelowText = MakeVerticalSpacer(15);
    contentsLayout->addItem(spacerBelowText);

    placeholderForCustomLayout = MakeSelectableText(contentsWidget, "placeholderForCustomLayout", ".");
    placeholderForCustomLayout->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    contentsLayout->addWidget(placeholderForCustomLayout);

    spacerBelowPlaceholder = MakeVerticalSpacer(15);
    contentsLayout->addItem(spacerBelowPlaceholder);

    dialogButtons = new QDialogButtonBox(contentsWidget);
    dialogButtons->setObjectName("dialogButtons");
    dialogButtons->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    dialogButtons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    dialogButtons->setCenterButtons(true);
    contentsLayout->addWidget(dialogButtons);

    spacerBelowButtons = MakeVerticalSpacer(5);
    contentsLayout->addItem(spacerBelowButtons);

    specialWidgetsFrame = new QFrame(contentsWidget);
    specialWidgetsFrame->setObjectName("specialWidgetsFrame");
    specialWidgetsFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    specialWidgetsFrame->setFrameShadow(QFrame::Plain);
    specialWidgetsFrame->setLineWidth(0);
    contentsLayout->addWidget(specialWidgetsFrame);

    specialWidgetsLayout = new QHBoxLayout(specialWidgetsFrame);
    specialWidgetsLayout->setObjectName("specialWidgetsLayout");
    specialWidgetsLayout->setSizeConstraint(QLayout::SetFixedSize);
    specialWidgetsLayout->setContentsMargins(0, 0, 0, 0);

    buttonsSubFrame = new QFrame(specialWidgetsFrame);
    buttonsSubFrame->setObjectName("buttonsSubFrame");
    buttonsSubFrame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttonsSubFrame->setFrameShape(QFrame::NoFrame);
    buttonsSubFrame->setFrameShadow(QFrame::Sunken);
    buttonsSubFrame->setLineWidth(2);
    specialWidgetsLayout->addWidget(buttonsSubFrame, 0, Qt::AlignLeft);

    specialButtonsLayout = new QHBoxLayout(buttonsSubFrame);
    specialButtonsLayout->setObjectName("specialButtonsLayout");
    specialButtonsLayout->setSpacing(3);
    specialButtonsLayout->setSizeConstraint(QLayout::SetFixedSize);
    specialButtonsLayout->setContentsMargins(0, 0, 0, 0);

    testSuiteAbortButton = new QPushButton(buttonsSubFrame);
    testSuiteAbortButton->setObjectName("testSuiteAbortButton");
    testSuiteAbortButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    testSuiteAbortButton->setText("Abort Test Suite");
    specialButtonsLayout->addWidget(testSuiteAbortButton);

    countdown = new QLabel(specialWidgetsFrame);
    countdown->setObjectName("countdown");
    countdown->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    countdown->setMinimumWidth(100);
    countdown->setFrameShape(QFrame::Panel);
    countdown->setFrameShadow(QFrame::Sunken);
    countdown->setLineWidth(2);
    countdown->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    countdown->setTextInteractionFlags(Qt::NoTextInteraction);
    countdown->setText("Time remaining: --- seconds");
    specialWidgetsLayout->addWidget(countdown, 0, Qt::AlignLeft);

    QObject::connect(dialogButtons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(dialogButtons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}
