#pragma once
// Typed suite variables: constants ("x:Define") and locals ("x:Local"). Every value lives in a
// 64-bit word; the type decides how a text is read, how wide a value is handed out and which
// uses are legal.

#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <map>

#include "groundwork/SafeString.h"

enum EDataType : std::int32_t {
    DataTypeNone = -1,
    DataTypePVoid = 0,
    DataTypeBool = 1,
    DataTypeByte = 2,
    DataTypeShort = 3,
    DataTypeLong = 4,
    DataTypeLonglong = 5,
};

// The type whose name equals the text exactly; throws ZelDOMDocException otherwise.
EDataType TypeNameToType(const QString& text);

class CVariable
{
public:
    CVariable() = default;
    CVariable(EDataType type, bool isDefine, bool value, const QString& configuration);
    CVariable(EDataType type, bool isDefine, std::uint64_t value, const QString& configuration);
    CVariable(EDataType type, bool isDefine, void* value, const QString& configuration);

    static const CSafeString& TypeName(EDataType type);

    // Each reads a literal, sets the output (false, 0 or null when it is none) and tells
    // whether the text was one.
    static bool ExtractBool(const QString& text, bool& value);
    static bool ExtractNumeric(const QString& text, std::uint64_t& value);
    static bool ExtractVPointer(const QString& text, void*& value);

    static CVariable MakeVariable(EDataType type, const QString& text, bool isDefine, const QString& configuration);

    std::uint64_t MaxValue() const;
    std::uint64_t MaxSize() const;
    QString GetDiagnosticString(bool showAddress);

    // Writes the low bytes of the value by the type; the bytes above its width keep theirs.
    void Set(std::uint64_t value);

    EDataType Type() const { return m_Type; }
    bool IsDefine() const { return m_IsDefine; }
    const QString& Configuration() const { return m_Configuration; }
    std::uint64_t Value() const { return m_Value; }
    std::uint64_t& ValueRef() { return m_Value; }
    void* Address() { return &m_Value; }

private:
    EDataType m_Type = DataTypeNone;
    bool m_IsDefine = false;
    QString m_Configuration;
    std::uint64_t m_Value = 0;
    QString m_DiagnosticString;
};

class CVariableList
{
public:
    void Clear() { m_Variables.clear(); }
    bool VariableExists(const QString& name) const { return m_Variables.contains(name); }
    CVariable& GetVariable(const QString& name);
    const CVariable& GetVariable(const QString& name) const;
    const CVariable* GetConfig(const QString& configuration) const;
    std::size_t Count() const { return m_Variables.size(); }

    void AddVariable(const char* name, const CVariable& variable);
    void AddLocal(EDataType type, const char* name, const char* value, const QString& configuration);
    void AddDefine(EDataType type, const char* name, const char* value, const QString& configuration);

    void CheckValue(const QString& name, EDataType type) const;
    void CheckReference(const QString& name, EDataType type) const;

    void* GetPVoid(const QString& text) const;
    bool GetBool(const QString& text) const;
    std::uint8_t GetByte(const QString& text) const;
    std::uint16_t GetShort(const QString& text) const;
    std::uint32_t GetLong(const QString& text) const;
    std::uint64_t GetLonglong(const QString& text) const;

    void* GetPVoidRef(const QString& name) const;
    void* GetBoolRef(const QString& name) const;
    void* GetByteRef(const QString& name) const;
    void* GetShortRef(const QString& name) const;
    void* GetLongRef(const QString& name) const;
    void* GetLonglongRef(const QString& name) const;

    // Adds the x:Define and x:Local children of a variables element (none for a null one);
    // another child is refused, naming the operation that read it.
    void AddDeclarations(const pugi::xml_node& variables, const char* operation);

    // The named variable read as LONG, else the text made into a LONG (0 when no literal).
    std::uint32_t ExtractValue(const QString& text) const;

private:
    const CVariable& DoGetVariable(const QString& name) const;
    std::uint64_t GetNumeric(const QString& text, EDataType type) const;
    void* GetRef(const QString& name, EDataType type) const;

    // The references handed out point into the entries; the list owns them.
    mutable std::map<QString, CVariable> m_Variables;
};
