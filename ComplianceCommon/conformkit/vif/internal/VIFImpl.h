#pragma once
// The inside of a VIF reader: the path as given and the validated document, with
// the two query primitives every look-up rests on.

#include "conformkit/vif/DOMDocVIF.h"
#include "groundwork/SafeString.h"

#include <pugixml.hpp>

#include <filesystem>

class CVIFImpl
{
public:
    // An element is a field when it carries a value or text of its own, and is
    // neither display text nor an optional-content container.
    static constexpr const char* kFieldPredicate =
        "not(self::vif:Text) and not(self::opt:OptionalContent) and not(self::opt:OptionalContent//*) and "
        "(@value or ((./vif:Text and ./vif:Text/text()) or (not(./vif:Text) and text())))";

    explicit CVIFImpl(const basic_sv_wrapper<char>& path);

    // The nodes the selector selects from the context; every field of the file
    // for an empty selector.
    pugi::xpath_node_set GetFields(const basic_sv_wrapper<char>& selector, const pugi::xml_node& context) const;
    // The first node the selector selects, empty when none or an attribute.
    pugi::xml_node GetNode(const basic_sv_wrapper<char>& selector, const pugi::xml_node& context) const;

    pugi::xml_node Root() const { return m_Document.GetRootElement(); }
    const std::filesystem::path& Path() const { return m_Path; }
    const CDOMDocVIF& Document() const { return m_Document; }

private:
    std::filesystem::path m_Path;
    CDOMDocVIF m_Document;
};
