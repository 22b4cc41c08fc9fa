#pragma once

#include "groundwork/SafeString.h"

#include <QFrame>
#include <QSize>
#include <QStringList>

#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QVBoxLayout;

// List frame of the choice prompts: single selection, or multi-selection where
// each click toggles an item.
class ZelSelectItems : public QFrame
{
    Q_OBJECT

public:
    ZelSelectItems(std::vector<CSafeString> const& items, bool multipleSelection, QWidget* parent);
    ~ZelSelectItems() override;

    int ItemCount() const;
    bool ItemSelected(int index) const;
    // Fixes the list's height to between 4 and 16 rows and returns the size it wants.
    QSize InitListSize();
    QListWidget* ListWidget() const;

signals:
    void SelectionChosen(int i);
    void SomethingSelected(bool selected);

private slots:
    void on_items_itemActivated(QListWidgetItem* item);
    void on_items_itemSelectionChanged();

private:
    struct Form
    {
        QVBoxLayout* verticalLayout = nullptr;
        QLabel* selectItemOrItems = nullptr;
        QListWidget* items = nullptr;

        void setupUi(QFrame* frame);
    };

    std::unique_ptr<Form> m_Form;
    QStringList m_Items;
};
