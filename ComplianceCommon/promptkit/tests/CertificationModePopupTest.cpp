/*
 * Checks that CertificationModePopup shows four given texts in its edit fields and that the way it
 * ends decides what its getters return: the edited texts after an accept, the given ones after
 * Escape. Edit writes to the widgets while Read asks the getters, so comparing the two shows
 * whether the popup took the edits over.
 */
#include "promptkit/CertificationModePopup.h"
#include "PromptTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace prompttest;

namespace {

struct Identity
{
    std::string tid, testBed, roomNumber, comments;
    // Compares the four texts member by member, which lets one EXPECT_EQ check a whole Identity.
    bool operator==(Identity const&) const = default;
};

Identity Read(CertificationModePopup const& popup)
{
    return {popup.TID().get(), popup.TestBed().get(), popup.RoomNumber().get(), popup.Comments().get()};
}

void Edit(CertificationModePopup& popup, Identity const& identity)
{
    popup.findChild<QLineEdit*>("testIdEdit")->setText(QString::fromStdString(identity.tid));
    popup.findChild<QLineEdit*>("testBedEdit")->setText(QString::fromStdString(identity.testBed));
    popup.findChild<QLineEdit*>("roomNumberEdit")->setText(QString::fromStdString(identity.roomNumber));
    popup.findChild<QPlainTextEdit*>("commentsEdit")->setPlainText(QString::fromStdString(identity.comments));
}

TEST(CertificationModePopup, ShowsTheGivenValues)
{
    CertificationModePopup popup("TID-7", "Bench B", "R 2.14", "first line\nsecond line", nullptr);
    EXPECT_EQ(popup.findChild<QLineEdit*>("testIdEdit")->text(), "TID-7");
    EXPECT_EQ(popup.findChild<QLineEdit*>("testBedEdit")->text(), "Bench B");
    EXPECT_EQ(popup.findChild<QLineEdit*>("roomNumberEdit")->text(), "R 2.14");
    EXPECT_EQ(popup.findChild<QPlainTextEdit*>("commentsEdit")->toPlainText(), "first line\nsecond line");
    EXPECT_EQ(popup.windowTitle(), "Device Under Test Certification Info");
    EXPECT_EQ(popup.windowModality(), Qt::ApplicationModal);
}

TEST(CertificationModePopup, EndingDecidesWhichValuesRemain)
{
    const Identity given{"TID-1", "Bed", "Room", "Note"};
    // Each field differs from the given one. The two escaped bytes are one UTF-8 letter, which
    // must survive the way through QString and back, and the empty test bed must replace "Bed" and
    // not count as unchanged.
    const Identity edited{"TID-\xC3\xA9", "", "12", "changed"};
    const struct
    {
        bool accept;
        Identity expected;
    } cases[] = {{false, given}, {true, edited}};
    for (const auto& c : cases)
    {
        CertificationModePopup popup(given.tid.c_str(), given.testBed.c_str(), given.roomNumber.c_str(),
                                     given.comments.c_str(), nullptr);
        ShowDialog(popup);
        Edit(popup, edited);
        if (c.accept)
            popup.accept();
        else
            QTest::keyClick(&popup, Qt::Key_Escape);
        // Both endings hide the dialog before they return, so no wait is needed.
        EXPECT_FALSE(popup.isVisible());
        EXPECT_EQ(Read(popup), c.expected) << (c.accept ? "accepted" : "rejected");
    }
}

} // namespace
