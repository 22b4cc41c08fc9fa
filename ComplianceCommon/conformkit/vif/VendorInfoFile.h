#pragma once
// A product's vendor information file: opened, validated against the VIF schemas,
// and searched for its routers, components, PCIe endpoints and fields.
//
// Index bases: the USB4 router index counts from 0; every other index (component,
// PCIe endpoint, PDO, SVID, mode, VDO) is an XPath position and counts from 1.
// Nodes handed out must not be used after the reader is destroyed.

#include "groundwork/SafeString.h"
#include "conformkit/vif/VIFField.h"

#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CVIFImpl;

class CVendorInfoFile
{
public:
    using Selector = basic_sv_wrapper<char>;
    using Condition = basic_sv_wrapper<char>;

    static constexpr unsigned int kSupportedVIFVersion = 0x30025;

    // Throws ZelDOMDocException when the file cannot be opened or has errors.
    explicit CVendorInfoFile(const basic_sv_wrapper<char>& path);
    ~CVendorInfoFile();
    CVendorInfoFile(const CVendorInfoFile&) = delete;
    CVendorInfoFile& operator=(const CVendorInfoFile&) = delete;

    CSafeString FilePath() const;
    // One line for every field whose value is not written as a number, naming the file, its line,
    // the field, the text and the number it is read as. The constructor logs each as a warning.
    std::vector<std::string> ValueWarnings() const;
    // Major in bits 16-31, minor in bits 0-15; 0 when the file names none.
    unsigned int VIFVersion() const;
    static CSafeString VIFVersionString(unsigned int version);
    static CSafeString AppSupportedVIFVersionString();

    // Selectors: XPath 1.0; an empty one selects every field of the file.
    pugi::xpath_node_set GetFieldNodes(const Selector& selector, pugi::xml_node context) const;
    pugi::xpath_node_set GetFieldNodes(const Selector& selector) const;
    pugi::xpath_node_set GetAllFieldNodes() const;
    unsigned long Count(const Selector& selector, pugi::xml_node context) const;
    unsigned long Count(const Selector& selector) const;
    unsigned long Count() const;
    pugi::xml_node GetElement(const Selector& selector, pugi::xml_node context) const;
    pugi::xml_node GetElement(const Selector& selector) const;

    // Field readers.
    std::optional<unsigned long> DoGetNumericValue(const Selector& selector, const pugi::xml_node& context) const;
    std::optional<CSafeString> GetStringValue(const Selector& selector, const pugi::xml_node& context) const;
    std::optional<CVIFField> GetSingleField(const Selector& selector, pugi::xml_node context) const;
    std::optional<CVIFField> GetSingleField(const Selector& selector) const;
    CVIFField GetUniqueField(const Selector& selector, pugi::xml_node context) const;
    CVIFField GetUniqueField(const Selector& selector) const;

    // Elements by index.
    pugi::xml_node GetComponent(unsigned long component) const;
    pugi::xml_node GetRouter(unsigned long router) const;
    pugi::xml_node GetPcieEndpointId(unsigned long router, unsigned long endpoint) const;
    pugi::xml_node GetSrcPdo(unsigned long component, unsigned long pdo) const;
    pugi::xml_node GetSnkPdo(unsigned long component, unsigned long pdo) const;
    pugi::xml_node GetSopSvid(unsigned long component, unsigned long svid) const;
    pugi::xml_node GetSopSvidMode(unsigned long component, unsigned long svid, unsigned long mode) const;
    pugi::xml_node GetSopSvidModeVdo(unsigned long component, unsigned long svid, unsigned long mode,
                                     unsigned long vdo) const;
    pugi::xml_node GetCableSvid(unsigned long component, unsigned long svid) const;
    pugi::xml_node GetCableSvidMode(unsigned long component, unsigned long svid, unsigned long mode) const;
    pugi::xml_node GetCableSvidModeVdo(unsigned long component, unsigned long svid, unsigned long mode,
                                       unsigned long vdo) const;

    // Element counts.
    unsigned long ComponentCount() const;
    unsigned long Usb4RouterCount() const;
    unsigned long PcieEndpointIdsCount(unsigned long router) const;
    unsigned long SrcPdoCount(unsigned long component) const;
    unsigned long SnkdoCount(unsigned long component) const;
    unsigned long SopSvidCount(unsigned long component) const;
    unsigned long CableSvidCount(unsigned long component) const;
    unsigned long SopSvidModeCount(unsigned long component, unsigned long svid) const;
    unsigned long CableSvidModeCount(unsigned long component, unsigned long svid) const;
    unsigned long SopSvidModeVdoCount(unsigned long component, unsigned long svid, unsigned long mode);
    unsigned long CableSvidModeVdoCount(unsigned long component, unsigned long svid, unsigned long mode);

    // Element lists; an empty condition lists every element.
    pugi::xpath_node_set GetComponentList(const Condition& condition) const;
    pugi::xpath_node_set GetRouterList(const Condition& condition) const;
    pugi::xpath_node_set GetPcieEndpointIdsList(unsigned long router, const Condition& condition) const;
    pugi::xpath_node_set GetSrcPdoList(unsigned long component, const Condition& condition) const;
    pugi::xpath_node_set GetSnkPdoList(unsigned long component, const Condition& condition) const;
    pugi::xpath_node_set GetSopSvidList(unsigned long component, const Condition& condition) const;
    pugi::xpath_node_set GetSopSvidModeList(unsigned long component, unsigned long svid,
                                            const Condition& condition) const;
    pugi::xpath_node_set GetSopSvidModeVdoList(unsigned long component, unsigned long svid, unsigned long mode,
                                               const Condition& condition) const;
    pugi::xpath_node_set GetCableSvidList(unsigned long component, const Condition& condition) const;
    pugi::xpath_node_set GetCableSvidModeList(unsigned long component, unsigned long svid,
                                              const Condition& condition) const;
    pugi::xpath_node_set GetCableSvidModeVdoList(unsigned long component, unsigned long svid, unsigned long mode,
                                                 const Condition& condition) const;

    // The direct field children of one element.
    pugi::xpath_node_set GetGlobalFieldNodes() const;
    pugi::xpath_node_set GetProductLevelFieldNodes() const;
    pugi::xpath_node_set GetComponentFieldNodes(unsigned long component) const;
    pugi::xpath_node_set GetRouterFieldNodes(unsigned long router) const;
    pugi::xpath_node_set GetPcieEndpointIdsFieldNodes(unsigned long router, unsigned long endpoint) const;
    pugi::xpath_node_set GetSrcPdoFieldNodes(unsigned long component, unsigned long pdo) const;
    pugi::xpath_node_set GetSnkPdoFieldNodes(unsigned long component, unsigned long pdo) const;
    pugi::xpath_node_set GetSopSvidFieldNodes(unsigned long component, unsigned long svid) const;
    pugi::xpath_node_set GetSopSvidModeFieldNodes(unsigned long component, unsigned long svid,
                                                  unsigned long mode) const;
    pugi::xpath_node_set GetSopSvidModeVdoFieldNodes(unsigned long component, unsigned long svid, unsigned long mode,
                                                     unsigned long vdo) const;
    pugi::xpath_node_set GetCableSvidFieldNodes(unsigned long component, unsigned long svid) const;
    pugi::xpath_node_set GetCableSvidModeFieldNodes(unsigned long component, unsigned long svid,
                                                    unsigned long mode) const;
    pugi::xpath_node_set GetCableSvidModeVdoFieldNodes(unsigned long component, unsigned long svid,
                                                       unsigned long mode, unsigned long vdo) const;

private:
    std::unique_ptr<CVIFImpl> m_Impl;
};
