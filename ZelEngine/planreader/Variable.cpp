#include "planreader/Variable.h"

#include <array>
#include <charconv>
#include <string>

#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "internal/EngineText.h"
#include "groundwork/FormattedString.h"
#include "conformkit/log/Logger.h"

namespace
{

struct STypeRow {
    EDataType type;
    const char* name;
    unsigned width;
    std::uint64_t maxSize;
};

constexpr std::array<STypeRow, 6> kTypes{{
    {DataTypePVoid, "PVOID", 8, 0xFFFFFFFFFFFFFFFFull},
    {DataTypeBool, "BOOL", 1, 1},
    {DataTypeByte, "BYTE", 1, 0xFF},
    {DataTypeShort, "SHORT", 2, 0xFFFF},
    {DataTypeLong, "LONG", 4, 0xFFFFFFFF},
    {DataTypeLonglong, "LONGLONG", 8, 0xFFFFFFFFFFFFFFFFull},
}};

bool IsKnownType(EDataType type)
{
    return type >= DataTypePVoid && type <= DataTypeLonglong;
}

// Width of a variable's type; a variable without type has the full word.
unsigned VariableWidth(EDataType type)
{
    return IsKnownType(type) ? kTypes[type].width : 8;
}

// Width of a requested type; anything outside the table is narrower than every variable.
unsigned RequestedWidth(EDataType type)
{
    return IsKnownType(type) ? kTypes[type].width : 0;
}

std::uint64_t CutToWidth(std::uint64_t value, EDataType type)
{
    switch (VariableWidth(type)) {
    case 1: return value & 0xFF;
    case 2: return value & 0xFFFF;
    case 4: return value & 0xFFFFFFFF;
    default: return value;
    }
}

// The empty text, "false" and "null" read 0, "true" reads 1; no trimming.
bool WordLiteral(const QString& text, std::uint64_t& value)
{
    const QString lower = text.toLower();
    if (lower.isEmpty() || lower == QLatin1String("false") || lower == QLatin1String("null")) {
        value = 0;
        return true;
    }
    if (lower == QLatin1String("true")) {
        value = 1;
        return true;
    }
    return false;
}

// "0x" hexadecimal, a leading "0" octal, else decimal; no sign, nothing after the digits.
bool NumberLiteral(const QString& text, std::uint64_t& value)
{
    value = 0;
    const std::string trimmed = text.trimmed().toStdString();
    std::string_view digits = trimmed;
    int base = 10;
    if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    } else if (digits.size() > 1 && digits[0] == '0') {
        base = 8;
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits[0] == '+' || digits[0] == '-')
        return false;
    std::uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    value = parsed;
    return true;
}

void ReportScriptError(bool doThrow, const CSafeString& message)
{
    if (doThrow)
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "%s", message);
    CAppState::Log()->Write(TEST_STATUS_ABORT, "%s", message.get());
}

bool IsValidateOnly()
{
    return CAppState::ExecutionType() != ExecutionTypeNormal;
}

} // namespace

EDataType TypeNameToType(const QString& text)
{
    const std::string name = text.toStdString();
    for (const STypeRow& row : kTypes)
        if (name == row.name)
            return row.type;
    DoThrow<ZelDOMDocException>(TEST_STATUS_ABORT, "Invalid variable type: %s.", name.c_str());
}

CVariable::CVariable(EDataType type, bool isDefine, bool value, const QString& configuration)
    : m_Type(type), m_IsDefine(isDefine), m_Configuration(configuration), m_Value(value ? 1 : 0)
{
}

CVariable::CVariable(EDataType type, bool isDefine, std::uint64_t value, const QString& configuration)
    : m_Type(type), m_IsDefine(isDefine), m_Configuration(configuration), m_Value(value)
{
}

CVariable::CVariable(EDataType type, bool isDefine, void* value, const QString& configuration)
    : m_Type(type), m_IsDefine(isDefine), m_Configuration(configuration),
      m_Value(reinterpret_cast<std::uintptr_t>(value))
{
}

const CSafeString& CVariable::TypeName(EDataType type)
{
    static const std::array<CSafeString, 6> names{kTypes[0].name, kTypes[1].name, kTypes[2].name,
                                                  kTypes[3].name, kTypes[4].name, kTypes[5].name};
    static const CSafeString unknown("Unknown Type>");
    return IsKnownType(type) ? names[type] : unknown;
}

bool CVariable::ExtractBool(const QString& text, bool& value)
{
    std::uint64_t number = 0;
    if (WordLiteral(text, number) || NumberLiteral(text, number)) {
        value = number != 0;
        return true;
    }
    value = false;
    return false;
}

bool CVariable::ExtractNumeric(const QString& text, std::uint64_t& value)
{
    return WordLiteral(text, value) || NumberLiteral(text, value);
}

bool CVariable::ExtractVPointer(const QString& text, void*& value)
{
    value = nullptr;
    std::uint64_t number = 0;
    if (WordLiteral(text, number))
        return number == 0;
    if (!NumberLiteral(text, number))
        return false;
    value = reinterpret_cast<void*>(static_cast<std::uintptr_t>(number));
    return true;
}

CVariable CVariable::MakeVariable(EDataType type, const QString& text, bool isDefine, const QString& configuration)
{
    switch (type) {
    case DataTypePVoid: {
        void* pointer = nullptr;
        ExtractVPointer(text, pointer);
        return CVariable(type, isDefine, pointer, configuration);
    }
    case DataTypeBool: {
        bool flag = false;
        ExtractBool(text, flag);
        return CVariable(type, isDefine, flag, configuration);
    }
    case DataTypeByte:
    case DataTypeShort:
    case DataTypeLong:
    case DataTypeLonglong: {
        std::uint64_t number = 0;
        ExtractNumeric(text, number);
        return CVariable(type, isDefine, number, configuration);
    }
    default:
        DoThrow<ZelDOMDocException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nInvalid variable type: %d",
                                    ENGINE_LOCATION("MakeVariable"), static_cast<int>(type));
    }
}

std::uint64_t CVariable::MaxValue() const
{
    if (m_Type < DataTypeByte || m_Type > DataTypeLonglong)
        DoThrow<ZelException>(TEST_STATUS_ABORT,
                              "\n%s(%d): %s:\nOnly a numeric type can have a maximum value.  (Type = %d)",
                              ENGINE_LOCATION("MaxValue"), static_cast<int>(m_Type));
    return kTypes[m_Type].maxSize;
}

std::uint64_t CVariable::MaxSize() const
{
    if (!IsKnownType(m_Type))
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nInvalid variable data type: %d",
                                     ENGINE_LOCATION("MaxSize"), static_cast<int>(m_Type));
    return kTypes[m_Type].maxSize;
}

QString CVariable::GetDiagnosticString(bool showAddress)
{
    const std::uint64_t value = CutToWidth(m_Value, m_Type);
    CSafeString valueText;
    switch (m_Type) {
    case DataTypePVoid:
        valueText = CFormattedString("%p", reinterpret_cast<void*>(static_cast<std::uintptr_t>(value))).Text();
        break;
    case DataTypeBool: valueText = value != 0 ? "TRUE" : "FALSE"; break;
    case DataTypeByte:
        valueText = CFormattedString("0x%02X (%u)", static_cast<unsigned>(value), static_cast<unsigned>(value)).Text();
        break;
    case DataTypeShort:
        valueText = CFormattedString("0x%04X (%u)", static_cast<unsigned>(value), static_cast<unsigned>(value)).Text();
        break;
    case DataTypeLong:
        valueText = CFormattedString("0x%08lX (%lu)", static_cast<unsigned long>(value),
                                     static_cast<unsigned long>(value))
                        .Text();
        break;
    case DataTypeLonglong:
        valueText = CFormattedString("0x%016llX (%llu)", static_cast<unsigned long long>(value),
                                     static_cast<unsigned long long>(value))
                        .Text();
        break;
    default:
        DoThrow<ZelDOMDocException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nInvalid variable type: %d",
                                    ENGINE_LOCATION("GetDiagnosticString"), static_cast<int>(m_Type));
    }
    const CSafeString& typeName = TypeName(m_Type);
    m_DiagnosticString = showAddress
                             ? QString::fromUtf8(CFormattedString("%s: %s, addr=%p", typeName, valueText,
                                                                  static_cast<const void*>(&m_Value))
                                                     .Text())
                             : QString::fromUtf8(CFormattedString("%s: %s", typeName, valueText).Text());
    return m_DiagnosticString;
}

void CVariable::Set(std::uint64_t value)
{
    switch (m_Type) {
    case DataTypeBool: m_Value = (m_Value & ~0xFFull) | (value != 0 ? 1 : 0); break;
    case DataTypeByte: m_Value = (m_Value & ~0xFFull) | (value & 0xFF); break;
    case DataTypeShort: m_Value = (m_Value & ~0xFFFFull) | (value & 0xFFFF); break;
    case DataTypeLong: m_Value = (m_Value & ~0xFFFFFFFFull) | (value & 0xFFFFFFFF); break;
    case DataTypePVoid:
    case DataTypeLonglong: m_Value = value; break;
    default:
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nUnexpected Variable type: %d.",
                                     ENGINE_LOCATION("Set"), static_cast<int>(m_Type));
    }
}

const CVariable& CVariableList::DoGetVariable(const QString& name) const
{
    const auto found = m_Variables.find(name);
    if (found == m_Variables.end())
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "Variable does not exist:  %s", ToText(name));
    return found->second;
}

CVariable& CVariableList::GetVariable(const QString& name)
{
    return const_cast<CVariable&>(DoGetVariable(name));
}

const CVariable& CVariableList::GetVariable(const QString& name) const
{
    return DoGetVariable(name);
}

const CVariable* CVariableList::GetConfig(const QString& configuration) const
{
    for (const auto& [name, variable] : m_Variables)
        if (variable.Configuration() == configuration)
            return &variable;
    return nullptr;
}

void CVariableList::AddVariable(const char* name, const CVariable& variable)
{
    if (name == nullptr || m_Variables.contains(QString::fromUtf8(name)))
        DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "Variable already exists:  %s",
                                     name != nullptr ? name : "(null)");
    m_Variables.emplace(QString::fromUtf8(name), variable);
}

void CVariableList::AddLocal(EDataType type, const char* name, const char* value, const QString& configuration)
{
    AddVariable(name, CVariable::MakeVariable(type, QString::fromUtf8(value != nullptr ? value : ""), false,
                                              configuration));
}

void CVariableList::AddDefine(EDataType type, const char* name, const char* value, const QString& configuration)
{
    AddVariable(name, CVariable::MakeVariable(type, QString::fromUtf8(value != nullptr ? value : ""), true,
                                              configuration));
}

void CVariableList::CheckValue(const QString& name, EDataType type) const
{
    const bool validateOnly = IsValidateOnly();
    const auto found = m_Variables.find(name);
    if (found == m_Variables.end()) {
        ReportScriptError(validateOnly, CFormattedString("Test script error: variable '%s' is not defined.",
                                                         ToText(name))
                                            .Text());
        return;
    }
    if (RequestedWidth(type) < VariableWidth(found->second.Type()))
        ReportScriptError(!validateOnly, CFormattedString("Test script error: variable '%s' cannot be cast to '%s'.",
                                                          ToText(name), CVariable::TypeName(type))
                                             .Text());
}

void CVariableList::CheckReference(const QString& name, EDataType type) const
{
    const bool doThrow = !IsValidateOnly();
    const auto found = m_Variables.find(name);
    if (found == m_Variables.end()) {
        ReportScriptError(doThrow,
                          CFormattedString("Test script error: variable '%s' is not defined.", ToText(name)).Text());
        return;
    }
    if (RequestedWidth(type) < VariableWidth(found->second.Type())) {
        ReportScriptError(doThrow, CFormattedString("Test script error: variable '%s' not of type '%s'", ToText(name),
                                                    CVariable::TypeName(type))
                                       .Text());
        return;
    }
    if (found->second.IsDefine())
        ReportScriptError(doThrow, CFormattedString("Test script error: illegal reference to %s variable: %s.",
                                                    "x:Define", ToText(name))
                                       .Text());
}

std::uint64_t CVariableList::GetNumeric(const QString& text, EDataType type) const
{
    std::uint64_t literal = 0;
    if (CVariable::ExtractNumeric(text, literal))
        return CutToWidth(literal, type);
    CheckValue(text, type);
    return CutToWidth(DoGetVariable(text).Value(), type);
}

void* CVariableList::GetPVoid(const QString& text) const
{
    void* literal = nullptr;
    if (CVariable::ExtractVPointer(text, literal))
        return literal;
    CheckValue(text, DataTypePVoid);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(DoGetVariable(text).Value()));
}

bool CVariableList::GetBool(const QString& text) const
{
    bool literal = false;
    if (CVariable::ExtractBool(text, literal))
        return literal;
    CheckValue(text, DataTypeBool);
    return (DoGetVariable(text).Value() & 0xFF) != 0;
}

std::uint8_t CVariableList::GetByte(const QString& text) const
{
    return static_cast<std::uint8_t>(GetNumeric(text, DataTypeByte));
}

std::uint16_t CVariableList::GetShort(const QString& text) const
{
    return static_cast<std::uint16_t>(GetNumeric(text, DataTypeShort));
}

std::uint32_t CVariableList::GetLong(const QString& text) const
{
    return static_cast<std::uint32_t>(GetNumeric(text, DataTypeLong));
}

std::uint64_t CVariableList::GetLonglong(const QString& text) const
{
    return GetNumeric(text, DataTypeLonglong);
}

void* CVariableList::GetRef(const QString& name, EDataType type) const
{
    CheckReference(name, type);
    return const_cast<CVariable&>(DoGetVariable(name)).Address();
}

void* CVariableList::GetPVoidRef(const QString& name) const { return GetRef(name, DataTypePVoid); }
void* CVariableList::GetBoolRef(const QString& name) const { return GetRef(name, DataTypeBool); }
void* CVariableList::GetByteRef(const QString& name) const { return GetRef(name, DataTypeByte); }
void* CVariableList::GetShortRef(const QString& name) const { return GetRef(name, DataTypeShort); }
void* CVariableList::GetLongRef(const QString& name) const { return GetRef(name, DataTypeLong); }
void* CVariableList::GetLonglongRef(const QString& name) const { return GetRef(name, DataTypeLonglong); }

void CVariableList::AddDeclarations(const pugi::xml_node& variables, const char* operation)
{
    for (const pugi::xml_node& child : variables.children()) {
        if (child.type() != pugi::node_element)
            continue;
        // The type is read first, so a bad type is named even when the element is wrong too.
        const EDataType type = TypeNameToType(QString::fromUtf8(child.attribute("type").value()));
        const char* name = child.attribute("name").value();
        const char* value = child.attribute("value").value();
        const QString configuration = QString::fromUtf8(child.attribute("Zelconfig").value());
        const std::string_view kind = child.name();
        if (kind == "x:Define")
            AddDefine(type, name, value, configuration);
        else if (kind == "x:Local")
            AddLocal(type, name, value, configuration);
        else
            DoThrow<CTestSuiteException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nInvalid variable type: %s",
                                         SourceFileName(__FILE__), __LINE__, operation, child.name());
    }
}

std::uint32_t CVariableList::ExtractValue(const QString& text) const
{
    // A literal wins over a variable of the same name, as in every by-value read.
    std::uint64_t literal = 0;
    if (CVariable::ExtractNumeric(text, literal) || !VariableExists(text))
        return static_cast<std::uint32_t>(literal);
    return GetLong(text);
}
