/*
 * Builds the number entry frame and filters what can be typed, leaving the range check to the
 * dialog that listens. A validator blocks characters outside the base, typed lower-case digits
 * become capitals, and a change of the text, typed or set by code, goes out as textInputChanged.
 * The child widgets belong to the frame through Qt's parent chain; Form only points to them.
 */
#include "promptkit/GetText.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

// At most sixteen hexadecimal digits: every 64-bit value, nothing longer.
constexpr char kHexPattern[] = "[0-9a-fA-F]{1,16}";
// Sets no length limit, so a number too long for 64 bits can be typed; the popup's conversion then
// fails and Ok stays disabled.
constexpr char kDecimalPattern[] = "[0-9]+";

} // namespace

void ZelGetText::Form::setupUi(QFrame* frame)
{
    if (frame->objectName().isEmpty())
        frame->setObjectName("ZelGetText");
    frame->resize(175, 53);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    frame->setMinimumSize(175, 10);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setLineWidth(0);

    gridLayout = new QGridLayout(frame);
    gridLayout->setObjectName("gridLayout");
    gridLayout->setSizeConstraint(QLayout::SetFixedSize);
    gridLayout->setHorizontalSpacing(4);
    gridLayout->setVerticalSpacing(2);
    gridLayout->setContentsMargins(2, 2, 2, 2);

    description = new QLabel(frame);
    description->setObjectName("description");
    description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    description->setMinimumWidth(150);
    description->setFrameShape(QFrame::NoFrame);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description->setWordWrap(true);
    description->setMargin(0);
    description->setIndent(3);
    description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    description->setText("TextLabel");
    gridLayout->addWidget(description, 0, 1);

    hexMarker = new QLabel(frame);
    hexMarker->setObjectName("hexMarker");
    hexMarker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hexMarker->setFrameShape(QFrame::NoFrame);
    hexMarker->setTextInteractionFlags(Qt::NoTextInteraction);
    hexMarker->setTextFormat(Qt::RichText);
    hexMarker->setText("<span style=\"font-weight:600; color:#009f9f;\">0x</span>");
    // Column 0 holds just the marker, so the description and the input share column 1.
    gridLayout->addWidget(hexMarker, 1, 0);

    input = new QLineEdit(frame);
    input->setObjectName("input");
    input->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    input->setMinimumWidth(75);
    input->setFrame(true);
    gridLayout->addWidget(input, 1, 1);
}

ZelGetText::ZelGetText(QString const& description, bool hexadecimal, QString const& initialText, unsigned long,
                       unsigned long, QWidget* parent)
    : QFrame(parent)
    , m_Form(std::make_unique<Form>())
{
    Form& form = *m_Form;
    form.setupUi(this);
    connect(form.input, &QLineEdit::textChanged, this, &ZelGetText::on_input_textChanged);
    connect(form.input, &QLineEdit::textEdited, this, &ZelGetText::on_input_textEdited);

    form.description->setText(description);
    if (!hexadecimal)
        form.hexMarker->hide();
    const QRegularExpression pattern(QString::fromLatin1(hexadecimal ? kHexPattern : kDecimalPattern));
    // The validator matches the whole text, not a part of it, and is deleted with the line edit
    // that is its parent.
    form.input->setValidator(new QRegularExpressionValidator(pattern, form.input));

    form.input->setText(initialText);
    // ReplacePlaceholder in the popup base looks up this choice and restores it after moving the
    // frame into the layout.
    form.input->setFocus();
}

ZelGetText::~ZelGetText() = default;

QString ZelGetText::Input() const
{
    return m_Form->input->text();
}

QLineEdit* ZelGetText::InputWidget()
{
    return m_Form->input;
}

void ZelGetText::on_input_textChanged(QString text)
{
    emit textInputChanged(text);
}

void ZelGetText::on_input_textEdited(QString text)
{
    const QString upper = text.toUpper();
    if (upper != text)
    {
        // setText puts the cursor at the end, hence the saved position: typing b between A and C
        // gives ABC with the cursor still after the B. It emits textChanged but not textEdited, so
        // listeners get the capitals and this slot is not entered again.
        const int cursor = m_Form->input->cursorPosition();
        m_Form->input->setText(upper);
        m_Form->input->setCursorPosition(cursor);
    }
}
