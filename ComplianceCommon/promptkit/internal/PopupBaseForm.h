#pragma once

class QDialog;
class QDialogButtonBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

// The widgets every prompt window shares, built in code; the dialog owns them
// through Qt's parent chain once setupUi has run.
struct Ui_ZelPopupBase
{
    QHBoxLayout* popupLayout = nullptr;
    QLabel* messageBoxIcon = nullptr;
    QWidget* contentsWidget = nullptr;
    QVBoxLayout* contentsLayout = nullptr;
    QLabel* infoText = nullptr;
    QSpacerItem* spacerBelowText = nullptr;
    QLabel* placeholderForCustomLayout = nullptr;
    QSpacerItem* spacerBelowPlaceholder = nullptr;
    QDialogButtonBox* dialogButtons = nullptr;
    QSpacerItem* spacerBelowButtons = nullptr;
    QFrame* specialWidgetsFrame = nullptr;
    QHBoxLayout* specialWidgetsLayout = nullptr;
    QFrame* buttonsSubFrame = nullptr;
    QHBoxLayout* specialButtonsLayout = nullptr;
    QPushButton* testSuiteAbortButton = nullptr;
    QLabel* countdown = nullptr;

    void setupUi(QDialog* dialog);
};
