#include "groundwork/CustomUniquePtr.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct Counted
{
    explicit Counted(int* destroyed) : m_Destroyed(destroyed) {}
    virtual ~Counted() { ++*m_Destroyed; }
    int* m_Destroyed;
};

struct DerivedCounted : Counted
{
    using Counted::Counted;
};

TEST(CustomUniquePtr, EmptyPointerCallsNoDeleter)
{
    int calls = 0;
    custom_unique_ptr<int> empty(nullptr, [&](int*) { ++calls; });
    empty.reset();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(empty);
}

TEST(CustomUniquePtr, MoveLeavesTheSourceEmptyAndDeletesOnce)
{
    int calls = 0;
    int value = 5;
    {
        custom_unique_ptr<int> source(&value, [&](int* p) { ++calls; EXPECT_EQ(p, &value); });
        custom_unique_ptr<int> target(std::move(source));
        EXPECT_FALSE(source);
        EXPECT_EQ(target.get(), &value);
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 1);
}

TEST(CustomUniquePtr, ResetAndReleaseFollowTheStandardPointer)
{
    int calls = 0;
    int first = 1, second = 2;
    custom_unique_ptr<int> p(&first, [&](int*) { ++calls; });
    p.reset(&second);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(p.release(), &second);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(p);
}

TEST(CustomUniquePtr, MakeDeletesThroughTheVirtualDestructor)
{
    int destroyed = 0;
    {
        custom_unique_ptr<Counted> p(new DerivedCounted(&destroyed), &CustomDelete<Counted>);
        auto made = make_custom_unique<Counted>(&destroyed);
        EXPECT_TRUE(made);
    }
    EXPECT_EQ(destroyed, 2);
    CustomDelete<Counted>(nullptr);
}

TEST(CustomUniquePtr, ComparesByPointerValue)
{
    auto a = make_custom_unique<std::string>("a");
    auto b = make_custom_unique<std::string>("b");
    custom_unique_ptr<std::string> none;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(none == nullptr);
    EXPECT_NE(a < b, b < a);
    std::map<const std::string*, int> byAddress{{a.get(), 1}, {b.get(), 2}};
    EXPECT_EQ(byAddress.begin()->second, a < b ? 1 : 2);
}

} // namespace
