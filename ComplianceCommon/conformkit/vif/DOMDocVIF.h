#pragma once
// The document of a vendor information file, validated against the VIF schemas
// found in the current working directory.

#include "conformkit/xml/DOMDoc.h"

class CDOMDocVIF : public CDOMDoc
{
public:
    static constexpr const char* kVifSchemaFile = "VendorInfoFile.xsd";
    static constexpr const char* kOptionalContentSchemaFile = "VendorInfoFileOptionalContent.xsd";

    // A null path is taken as empty.
    explicit CDOMDocVIF(const char* path);
    ~CDOMDocVIF() override;

private:
    CDOMDocVIF(CDOMParser& parser, const char* path);
    // Reads the schemas and gives the application state its VIF parser when it
    // has none; returns the parser every VIF document is validated with.
    static CDOMParser& SharedParser();
};
