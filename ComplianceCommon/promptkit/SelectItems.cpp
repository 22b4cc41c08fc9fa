#include "promptkit/SelectItems.h"

#include "promptkit/PromptText.h"
#include "groundwork/DoThrow.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMinVisibleRows = 4;
constexpr int kMaxVisibleRows = 16;
constexpr int kMaxListWidth = 1000;

} // namespace

void ZelSelectItems::Form::setupUi(QFrame* frame)
{
    if (frame->objectName().isEmpty())
        frame->setObjectName("ZelSelectItems");
    frame->resize(201, 208);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    verticalLayout = new QVBoxLayout(frame);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(2);
    verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    selectItemOrItems = new QLabel(frame);
    selectItemOrItems->setObjectName("selectItemOrItems");
    selectItemOrItems->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    selectItemOrItems->setText("Select item from list:");
    verticalLayout->addWidget(selectItemOrItems);

    items = new QListWidget(frame);
    items->setObjectName("items");
    items->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    items->setEditTriggers(QAbstractItemView::NoEditTriggers);
    items->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    items->setUniformItemSizes(true);
    verticalLayout->addWidget(items);
}

ZelSelectItems::ZelSelectItems(std::vector<CSafeString> const& items, bool multipleSelection, QWidget* parent)
    : QFrame(parent)
    , m_Form(std::make_unique<Form>())
{
    Form& form = *m_Form;
    form.setupUi(this);
    connect(form.items, &QListWidget::itemActivated, this, &ZelSelectItems::on_items_itemActivated);
    connect(form.items, &QListWidget::itemSelectionChanged, this, &ZelSelectItems::on_items_itemSelectionChanged);

    form.items->setSelectionMode(multipleSelection ? QAbstractItemView::MultiSelection
                                                   : QAbstractItemView::SingleSelection);
    for (CSafeString const& item : items)
        m_Items.append(ToQString(item));
    form.items->addItems(m_Items);
    form.items->setFocus();
}

ZelSelectItems::~ZelSelectItems() = default;

int ZelSelectItems::ItemCount() const
{
    return static_cast<int>(m_Items.size());
}

bool ZelSelectItems::ItemSelected(int index) const
{
    if (index < 0 || index >= ItemCount())
        DoThrow<ZelRunTimeException>("\n%s(%d): %s:\nInvalid item index: %d.  Valid values are in the range 0 and %d.",
                                     __FILE__, __LINE__, "ItemSelected", index, ItemCount() - 1);
    return m_Form->items->item(index)->isSelected();
}

QListWidget* ZelSelectItems::ListWidget() const
{
    return m_Form->items;
}

QSize ZelSelectItems::InitListSize()
{
    QListWidget* list = m_Form->items;
    const int rows = std::clamp(ItemCount(), kMinVisibleRows, kMaxVisibleRows);
    const int frame = list->frameWidth();
    // An empty list has no first row to measure; a text line stands in for it.
    const int rowHeight = ItemCount() > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
    const int height = rowHeight * rows + 2 * frame;
    list->setFixedHeight(height);
    if (layout() != nullptr)
        layout()->activate();

    int width = std::max(list->sizeHintForColumn(0), 0) + 2 * frame;
    if (ItemCount() > rows)
        width += list->verticalScrollBar()->sizeHint().width();
    return QSize(std::min(width, kMaxListWidth), height);
}

void ZelSelectItems::on_items_itemActivated(QListWidgetItem*)
{
    emit SelectionChosen(m_Form->items->currentRow());
}

void ZelSelectItems::on_items_itemSelectionChanged()
{
    emit SomethingSelected(!m_Form->items->selectedItems().isEmpty());
}
