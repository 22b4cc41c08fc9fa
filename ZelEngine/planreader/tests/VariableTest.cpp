#include <gtest/gtest.h>

#include <string>

#include "EngineHarness.h"
#include "planreader/Variable.h"
#include "groundwork/ZelException.h"

namespace
{

struct SLiteralCase {
    const char* text;
    bool isNumber;
    std::uint64_t number;
    bool isBool;
    bool flag;
};

// Word literals are matched without trimming, number literals after it.
const SLiteralCase kLiterals[] = {
    {"", true, 0, true, false},
    {"TRUE", true, 1, true, true},
    {"True", true, 1, true, true},
    {"null", true, 0, true, false},
    {" 0x1F ", true, 31, true, true},
    {"010", true, 8, true, true},
    {"300", true, 300, true, true},
    {" true", false, 0, false, false},
    {"-1", false, 0, false, false},
    {"+1", false, 0, false, false},
    {"18446744073709551616", false, 0, false, false},
    {"0x", false, 0, false, false},
    {"count", false, 0, false, false},
};

TEST(VariableLiterals, ReadAsNumbersAndTruthValues)
{
    for (const SLiteralCase& c : kLiterals) {
        SCOPED_TRACE(c.text);
        std::uint64_t number = 99;
        bool flag = true;
        EXPECT_EQ(CVariable::ExtractNumeric(c.text, number), c.isNumber);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(CVariable::ExtractBool(c.text, flag), c.isBool);
        EXPECT_EQ(flag, c.flag);
    }
}

TEST(VariableLiterals, PointerLiteralsExcludeTrue)
{
    void* pointer = reinterpret_cast<void*>(1);
    EXPECT_TRUE(CVariable::ExtractVPointer("null", pointer));
    EXPECT_EQ(pointer, nullptr);
    EXPECT_FALSE(CVariable::ExtractVPointer("true", pointer));
    EXPECT_TRUE(CVariable::ExtractVPointer("0x10", pointer));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointer), 0x10u);
}

TEST(VariableTypes, NamesAreExactAndCaseSensitive)
{
    EXPECT_EQ(TypeNameToType("LONGLONG"), DataTypeLonglong);
    EXPECT_EQ(TypeNameToType("PVOID"), DataTypePVoid);
    try {
        TypeNameToType("long");
        FAIL() << "a lower-case type name was accepted";
    } catch (const ZelDOMDocException& e) {
        EXPECT_STREQ(e.what(), "Invalid variable type: long.");
    }
}

class VariableListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.AddLocal(DataTypeByte, "byte", "300", "");
        list.AddLocal(DataTypeLong, "long", "0x1FFFFFFFF", "");
        list.AddLocal(DataTypeLonglong, "wide", "5", "");
        list.AddDefine(DataTypeShort, "constant", "7", "DEBUG_MODE");
        list.AddLocal(DataTypeLong, "7", "42", "");
    }

    plantest::EngineHarness engine;
    CVariableList list;
};

struct SCastCase {
    const char* name;
    const char* text;
    std::uint64_t (*get)(const CVariableList&, const QString&);
    std::uint64_t expected;
    const char* error;
};

std::uint64_t AsByte(const CVariableList& l, const QString& t) { return l.GetByte(t); }
std::uint64_t AsShort(const CVariableList& l, const QString& t) { return l.GetShort(t); }
std::uint64_t AsLong(const CVariableList& l, const QString& t) { return l.GetLong(t); }
std::uint64_t AsLonglong(const CVariableList& l, const QString& t) { return l.GetLonglong(t); }

const SCastCase kCasts[] = {
    {"literal cut to a byte", "300", AsByte, 44, nullptr},
    {"byte variable read as long keeps its stored value", "byte", AsLong, 300, nullptr},
    {"byte variable read as byte is cut", "byte", AsByte, 44, nullptr},
    {"long variable read as long is cut to 32 bits", "long", AsLong, 0xFFFFFFFF, nullptr},
    {"long variable read as byte", "long", AsByte, 0, "Test script error: variable 'long' cannot be cast to 'BYTE'."},
    {"longlong variable read as long", "wide", AsLong, 0,
     "Test script error: variable 'wide' cannot be cast to 'LONG'."},
    {"constant by value", "constant", AsShort, 7, nullptr},
    {"the literal wins over a variable named like it", "7", AsLonglong, 7, nullptr},
    {"missing variable", "absent", AsLong, 0, "Variable does not exist:  absent"},
};

TEST_F(VariableListTest, ValuesByTypeAndTheirRefusals)
{
    for (const SCastCase& c : kCasts) {
        SCOPED_TRACE(c.name);
        if (c.error == nullptr) {
            EXPECT_EQ(c.get(list, c.text), c.expected);
            continue;
        }
        try {
            c.get(list, c.text);
            ADD_FAILURE() << "no error";
        } catch (const CTestSuiteException& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST_F(VariableListTest, ReferencesRefuseConstantsAndNarrowerTypes)
{
    EXPECT_EQ(list.GetLonglongRef("wide"), list.GetVariable("wide").Address());
    EXPECT_NE(list.GetLongRef("byte"), nullptr);
    const std::pair<const char*, const char*> refusals[] = {
        {"constant", "Test script error: illegal reference to x:Define variable: constant."},
        {"absent", "Test script error: variable 'absent' is not defined."},
    };
    for (const auto& [name, message] : refusals) {
        SCOPED_TRACE(name);
        try {
            list.GetShortRef(name);
            ADD_FAILURE() << "no error";
        } catch (const CTestSuiteException& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    try {
        list.GetByteRef("wide");
        ADD_FAILURE() << "no error";
    } catch (const CTestSuiteException& e) {
        EXPECT_STREQ(e.what(), "Test script error: variable 'wide' not of type 'BYTE'");
    }
}

TEST_F(VariableListTest, NamesAreUniqueAndConfigurationsFound)
{
    try {
        list.AddLocal(DataTypeLong, "byte", "1", "");
        ADD_FAILURE() << "a second variable of one name was accepted";
    } catch (const CTestSuiteException& e) {
        EXPECT_STREQ(e.what(), "Variable already exists:  byte");
    }
    EXPECT_EQ(list.GetVariable("byte").Value(), 300u);
    ASSERT_NE(list.GetConfig("DEBUG_MODE"), nullptr);
    EXPECT_EQ(list.GetConfig("DEBUG_MODE")->Value(), 7u);
    EXPECT_EQ(list.ExtractValue("7"), 7u);
    EXPECT_EQ(list.ExtractValue("long"), 0xFFFFFFFFu);
    EXPECT_EQ(list.ExtractValue("nothing"), 0u);
}

TEST(VariableStore, TypedStoreKeepsTheBytesAboveTheType)
{
    const struct {
        EDataType type;
        std::uint64_t stored;
    } cases[] = {
        {DataTypeBool, 0xAB01},   {DataTypeByte, 0xAB34},           {DataTypeShort, 0x1234},
        {DataTypeLong, 0x1234},   {DataTypeLonglong, 0x1234},       {DataTypePVoid, 0x1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CVariable::TypeName(c.type).get());
        CVariable variable(c.type, false, std::uint64_t{0xAB00}, "");
        variable.Set(0x1234);
        EXPECT_EQ(variable.Value(), c.stored);
    }
    CVariable untyped;
    EXPECT_THROW(untyped.Set(1), ZelRunTimeException);
    EXPECT_THROW(untyped.MaxValue(), ZelException);
}

} // namespace
