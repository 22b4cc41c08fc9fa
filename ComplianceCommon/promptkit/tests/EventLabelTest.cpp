/*
 * Pins the text GetEventLabel returns for an event type number: Qt's own name where there is one,
 * an empty text elsewhere. Chosen values, a total count and a comparison with Qt's meta-enum check
 * this from three sides.
 */
#include "promptkit/EventLabel.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GetEventLabel, NamesTheBuiltInEventTypes)
{
    const struct
    {
        int type;
        const char* name;
    } cases[] = {{0, "None"},
                 {1, "Timer"},
                 {12, "Paint"},
                 {28, ""},
                 {51, "ShortcutOverride"},
                 {121, "ApplicationActivate"},
                 {122, "ApplicationDeactivate"},
                 {150, ""},
                 {220, "GraphicsSceneLeave"},
                 {221, "WindowAboutToChangeInternal"},
                 {222, ""},
                 {1000, ""},
                 {65535, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(GetEventLabel(static_cast<QEvent::Type>(c.type)).get(), c.name) << c.type;
}

TEST(GetEventLabel, NamesOneHundredSixtyNineTypes)
{
    int named = 0;
    // Runs through the whole 16-bit range, so a label gained or lost above 221, where the
    // comparison with Qt ends, changes the count too.
    for (int type = 0; type <= 65535; ++type)
        named += GetEventLabel(static_cast<QEvent::Type>(type)).empty() ? 0 : 1;
    EXPECT_EQ(named, 169);
}

TEST(GetEventLabel, AgreesWithQtsOwnNames)
{
    const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    for (int type = 0; type <= 221; ++type)
    {
        // valueToKey returns null for a number without an enumerator, and the label must then be
        // empty.
        const char* key = types.valueToKey(type);
        const std::string label = GetEventLabel(static_cast<QEvent::Type>(type)).get();
        if (key != nullptr)
            EXPECT_EQ(label, key) << type;
        else
            EXPECT_TRUE(label.empty()) << type;
    }
}

} // namespace
