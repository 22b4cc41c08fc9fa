#pragma once

#include <QFrame>

#include <memory>

class QGridLayout;
class QLabel;
class QLineEdit;

// Number entry frame of the integer prompt: description, a "0x" marker in
// hexadecimal, and a line edit that only takes digits of the base.
class ZelGetText : public QFrame
{
    Q_OBJECT

public:
    ZelGetText(QString const& description, bool hexadecimal, QString const& initialText, unsigned long max,
               unsigned long min, QWidget* parent);
    ~ZelGetText() override;

    QString Input() const;
    QLineEdit* InputWidget();

signals:
    void textInputChanged(QString text);

private slots:
    void on_input_textChanged(QString text);
    void on_input_textEdited(QString text);

private:
    struct Form
    {
        QGridLayout* gridLayout = nullptr;
        QLabel* description = nullptr;
        QLabel* hexMarker = nullptr;
        QLineEdit* input = nullptr;

        void setupUi(QFrame* frame);
    };

    std::unique_ptr<Form> m_Form;
};
