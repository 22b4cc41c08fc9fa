#include "PromptTestSupport.h"
#include "promptkit/SelectItemPopup.h"
#include "promptkit/SelectItems.h"
#include "promptkit/SelectMultipleItemsPopup.h"
#include "groundwork/ZelException.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace prompttest;

namespace {

std::vector<CSafeString> Items(int count, std::string const& stem = "Item ")
{
    std::vector<CSafeString> items;
    for (int i = 0; i < count; ++i)
        items.emplace_back((stem + std::to_string(i)).c_str());
    return items;
}

QPushButton* OkButton(QDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>("dialogButtons")->button(QDialogButtonBox::Ok);
}

QListWidget* List(QDialog& dialog)
{
    return dialog.findChild<QListWidget*>("items");
}

void ClickRow(QDialog& dialog, int row)
{
    QListWidget* list = List(dialog);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

TEST(SelectItemPopup, OkWaitsForASelection)
{
    int chosen = 99;
    ZelSelectItemPopup popup(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("Pick one"), Items(3), &chosen, {}, {},
                             gui::EAbortPromptState::Hide, {});
    ShowPrompt(popup);
    EXPECT_FALSE(OkButton(popup)->isEnabled());
    QTest::keyClick(List(popup), Qt::Key_Return);
    EXPECT_TRUE(popup.isVisible());
    popup.accept();
    EXPECT_TRUE(popup.isVisible());

    ClickRow(popup, 2);
    EXPECT_TRUE(OkButton(popup)->isEnabled());
    QTest::mouseClick(OkButton(popup), Qt::LeftButton);
    ASSERT_TRUE(WaitUntilClosed(popup));
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(PromptState(), EUserInputState::ClosedUserAccepted);
}

TEST(SelectItemPopup, DoubleClickAnswersAtOnce)
{
    int chosen = 99;
    ZelSelectItemPopup popup(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("Pick one"), Items(5), &chosen, {}, {},
                             gui::EAbortPromptState::Hide, {});
    ShowPrompt(popup);
    QListWidget* list = List(popup);
    const QPoint centre = list->visualItemRect(list->item(3)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(WaitUntilClosed(popup));
    EXPECT_EQ(chosen, 3);
    EXPECT_EQ(PromptState(), EUserInputState::ClosedUserAccepted);
}

TEST(SelectItemPopup, RejectLeavesTheAnswerAlone)
{
    int chosen = 99;
    ZelSelectItemPopup popup(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("Pick one"), Items(3), &chosen, {}, {},
                             gui::EAbortPromptState::Hide, {});
    ShowPrompt(popup);
    ClickRow(popup, 1);
    QTest::keyClick(&popup, Qt::Key_Escape);
    EXPECT_EQ(chosen, 99);
    EXPECT_EQ(PromptState(), EUserInputState::ClosedUserRejected);
}

TEST(SelectItemPopup, RefusesAMissingAnswerAddress)
{
    EXPECT_THROW(ZelSelectItemPopup(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("Pick"), Items(2), nullptr, {}, {},
                                    gui::EAbortPromptState::Hide, {}),
                 ZelException);
}

struct MultipleCase
{
    const char* name;
    std::vector<int> clicked;
    std::vector<int> answer;
};

void PrintTo(MultipleCase const& c, std::ostream* os)
{
    *os << c.name;
}

class SelectMultiple : public ::testing::TestWithParam<MultipleCase>
{
};

TEST_P(SelectMultiple, AnswersTheSelectedRowsInAscendingOrder)
{
    const MultipleCase& c = GetParam();
    std::vector<int>* answer = nullptr;
    ZelSelectMultipleItemsPopup popup(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("Pick some"), Items(6), &answer,
                                      {}, {}, gui::EAbortPromptState::Hide, {});
    ASSERT_NE(answer, nullptr);
    ShowPrompt(popup);
    EXPECT_TRUE(OkButton(popup)->isEnabled());
    for (int row : c.clicked)
        ClickRow(popup, row);
    QTest::mouseClick(OkButton(popup), Qt::LeftButton);
    ASSERT_TRUE(WaitUntilClosed(popup));
    EXPECT_EQ(*answer, c.answer);
    EXPECT_EQ(PromptState(), EUserInputState::ClosedUserAccepted);
}

INSTANTIATE_TEST_SUITE_P(Selections, SelectMultiple,
                         ::testing::Values(MultipleCase{"Nothing", {}, {}},
                                           MultipleCase{"ThreeThenOne", {3, 1}, {1, 3}},
                                           MultipleCase{"ClickTwiceDeselects", {4, 0, 4}, {0}}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(SelectMultipleItemsPopup, NextPromptEmptiesTheSharedAnswer)
{
    std::vector<int>* first = nullptr;
    {
        ZelSelectMultipleItemsPopup popup(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("Pick"), Items(3), &first,
                                          {}, {}, gui::EAbortPromptState::Hide, {});
        ShowPrompt(popup);
        ClickRow(popup, 2);
        popup.accept();
    }
    ASSERT_EQ(*first, std::vector<int>{2});
    std::vector<int>* second = nullptr;
    ZelSelectMultipleItemsPopup next(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("Pick"), Items(3), &second, {}, {},
                                     gui::EAbortPromptState::Hide, {});
    EXPECT_EQ(second, first);
    EXPECT_TRUE(second->empty());
    next.reject();
    EXPECT_TRUE(second->empty());
}

TEST(SelectMultipleItemsPopup, RefusesAMissingAnswerAddress)
{
    EXPECT_THROW(ZelSelectMultipleItemsPopup(EUIMode::Modal, ZelPopupBase::kNoTimeout, View("Pick"), Items(2),
                                             nullptr, {}, {}, gui::EAbortPromptState::Hide, {}),
                 ZelException);
}

struct ListSizeCase
{
    const char* name;
    int items;
    int visibleRows;
    bool scrollBar;
};

void PrintTo(ListSizeCase const& c, std::ostream* os)
{
    *os << c.name;
}

class SelectItemsListSize : public ::testing::TestWithParam<ListSizeCase>
{
};

TEST_P(SelectItemsListSize, ShowsBetweenFourAndSixteenRows)
{
    const ListSizeCase& c = GetParam();
    ZelSelectItems frame(Items(c.items), false, nullptr);
    QListWidget* list = frame.findChild<QListWidget*>("items");
    const QSize wanted = frame.InitListSize();
    const int rowHeight = c.items > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
    EXPECT_EQ(wanted.height(), rowHeight * c.visibleRows + 2 * list->frameWidth());
    EXPECT_EQ(list->height(), wanted.height());

    const int plainWidth = std::max(list->sizeHintForColumn(0), 0) + 2 * list->frameWidth();
    const int scrollWidth = c.scrollBar ? list->verticalScrollBar()->sizeHint().width() : 0;
    EXPECT_EQ(wanted.width(), plainWidth + scrollWidth);
}

INSTANTIATE_TEST_SUITE_P(Rows, SelectItemsListSize,
                         ::testing::Values(ListSizeCase{"Empty", 0, 4, false}, ListSizeCase{"Two", 2, 4, false},
                                           ListSizeCase{"Sixteen", 16, 16, false},
                                           ListSizeCase{"Forty", 40, 16, true}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(SelectItems, WantedWidthStopsAtOneThousand)
{
    ZelSelectItems frame(Items(3, std::string(400, 'W')), false, nullptr);
    EXPECT_EQ(frame.InitListSize().width(), 1000);
}

TEST(SelectItems, ItemSelectedChecksTheIndex)
{
    ZelSelectItems frame(Items(3), true, nullptr);
    frame.findChild<QListWidget*>("items")->item(1)->setSelected(true);
    EXPECT_TRUE(frame.ItemSelected(1));
    EXPECT_FALSE(frame.ItemSelected(2));
    for (int bad : {-1, 3})
    {
        try
        {
            (void)frame.ItemSelected(bad);
            ADD_FAILURE() << "index " << bad << " was accepted";
        }
        catch (ZelRunTimeException const& e)
        {
            const std::string expected = "Invalid item index: " + std::to_string(bad) +
                                         ".  Valid values are in the range 0 and 2.";
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

TEST(SelectItems, SameCaptionForSingleAndMultipleChoice)
{
    for (bool multiple : {false, true})
    {
        ZelSelectItems frame(Items(2), multiple, nullptr);
        EXPECT_EQ(frame.findChild<QLabel*>("selectItemOrItems")->text(), "Select item from list:");
        EXPECT_EQ(frame.findChild<QListWidget*>("items")->selectionMode(),
                  multiple ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    }
}

} // namespace
