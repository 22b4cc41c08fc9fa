#include "groundwork/CustomUniquePtr.h"
#include "groundwork/SafeString.h"
#include "groundwork/SimpleBuffer.h"

#include <gtest/gtest.h>

#include <QMetaType>

#include <optional>
#include <vector>

namespace {

// The types cross library boundaries, so their layouts are part of every exported signature.
static_assert(sizeof(CSafeString) == sizeof(void*));
static_assert(sizeof(sv_wrapper) == 3 * sizeof(void*));
static_assert(sizeof(CSimpleBuffer) == 2 * sizeof(void*));

TEST(QtMetaType, ViewsCompareThroughTheMetaTypeSystem)
{
    const QMetaType type = QMetaType::fromType<sv_wrapper>();
    ASSERT_TRUE(type.isValid());
    const sv_wrapper ab("ab"), abc("abc"), invalid;
    EXPECT_TRUE(type.equals(&invalid, &invalid));
    EXPECT_EQ(type.compare(&ab, &abc), QPartialOrdering::Less);
    EXPECT_EQ(type.compare(&abc, &ab), QPartialOrdering::Greater);

    void* made = type.create();
    EXPECT_FALSE(static_cast<sv_wrapper*>(made)->is_valid()) << "default construction makes an invalid view";
    type.destroy(made);
}

TEST(QtMetaType, SignalResultTypesAreKnown)
{
    using PickedFiles = custom_unique_ptr<std::optional<std::vector<CSafeString>>>;
    EXPECT_TRUE(QMetaType::fromType<PickedFiles>().isValid());
    EXPECT_TRUE(QMetaType::fromType<std::optional<CSafeString>>().isValid());
    EXPECT_TRUE(QMetaType::fromType<std::vector<CSafeString>>().isValid());
}

} // namespace
