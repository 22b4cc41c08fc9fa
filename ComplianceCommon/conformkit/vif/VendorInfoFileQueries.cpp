// The read operations of the VIF reader: field selection and reading, and the
// getters, counts, lists and field nodes of every element kind.

#include "conformkit/vif/VendorInfoFile.h"

#include "groundwork/DoThrow.h"
#include "vif/internal/VIFImpl.h"
#include "conformkit/xml/XPathBuilders.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Parts = std::vector<CSafeString>;

// One level of the VIF structure: the list element (none for components, which
// stand directly under the root) and the element it holds.
struct Level
{
    const char* list;
    const char* item;
};

constexpr Level kComponents{nullptr, "vif:Component"};
constexpr Level kRouters{"vif:USB4RouterList", "vif:Usb4Router"};
constexpr Level kPcieEndpoints{"vif:PCIeEndpointList", "vif:PCIeEndpoint"};
constexpr Level kSrcPdos{"vif:SrcPdoList", "vif:SrcPDO"};
constexpr Level kSnkPdos{"vif:SnkPdoList", "vif:SnkPDO"};
constexpr Level kSopSvids{"vif:SOPSVIDList", "vif:SOPSVID"};
constexpr Level kSopModes{"vif:SOPSVIDModeList", "vif:SOPSVIDMode"};
constexpr Level kSopVdos{"vif:SOPSVIDModeVDOList", "vif:SOPSVIDModeVDO"};
constexpr Level kCableSvids{"vif:CableSVIDList", "vif:CableSVID"};
constexpr Level kCableModes{"vif:CableSVIDModeList", "vif:CableSVIDMode"};
constexpr Level kCableVdos{"vif:CableSVIDModeVDOList", "vif:CableSVIDModeVDO"};

Parts RootPath()
{
    return {"/", "vif:VIF"};
}

Parts ProductPath()
{
    return {"/", "vif:VIF", "vif:Product"};
}

Parts WithStep(Parts parts, const Level& level, const CSafeString& step)
{
    if (level.list != nullptr)
        parts.emplace_back(level.list);
    parts.push_back(step);
    return parts;
}

// The element at a position of a level.
Parts Nth(Parts parent, const Level& level, unsigned long position)
{
    return WithStep(std::move(parent), level, XPathIndex(level.item, position));
}

// Every element of a level, or those that satisfy the condition.
Parts Where(Parts parent, const Level& level, const basic_sv_wrapper<char>& condition)
{
    const CSafeString step = condition.size() == 0 ? CSafeString(level.item) : XPathCondition(level.item, condition);
    return WithStep(std::move(parent), level, step);
}

Parts Fields(Parts element)
{
    element.push_back(XPathCondition("*", CVIFImpl::kFieldPredicate));
    return element;
}

Parts ComponentPath(unsigned long component)
{
    return Nth(RootPath(), kComponents, component);
}

Parts RouterPath(unsigned long router)
{
    return Nth(ProductPath(), kRouters, router + 1);
}

Parts SopSvidPath(unsigned long component, unsigned long svid)
{
    return Nth(ComponentPath(component), kSopSvids, svid);
}

Parts SopModePath(unsigned long component, unsigned long svid, unsigned long mode)
{
    return Nth(SopSvidPath(component, svid), kSopModes, mode);
}

Parts CableSvidPath(unsigned long component, unsigned long svid)
{
    return Nth(ComponentPath(component), kCableSvids, svid);
}

Parts CableModePath(unsigned long component, unsigned long svid, unsigned long mode)
{
    return Nth(CableSvidPath(component, svid), kCableModes, mode);
}

CSafeString Join(const Parts& parts)
{
    std::vector<basic_sv_wrapper<char>> views;
    views.reserve(parts.size());
    for (const CSafeString& part : parts)
        views.emplace_back(part);
    return MakeXPath(views);
}

std::vector<CVIFField> MakeFields(const pugi::xpath_node_set& nodes)
{
    std::vector<CVIFField> fields;
    fields.reserve(nodes.size());
    for (const pugi::xpath_node& node : nodes)
        fields.emplace_back(node.node());
    return fields;
}

std::string Text(const basic_sv_wrapper<char>& view)
{
    return view.size() == 0 ? std::string() : std::string(view.data(), view.size());
}

} // namespace

// Element access shared by the families below: from the root element.
namespace {

pugi::xpath_node_set Select(const CVIFImpl& impl, const Parts& parts)
{
    return impl.GetFields(Join(parts), impl.Root());
}

pugi::xml_node ElementAt(const CVIFImpl& impl, const Parts& parts)
{
    const pugi::xml_node node = impl.GetNode(Join(parts), impl.Root());
    if (node && node.type() != pugi::node_element)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unexpected node type: %d.  Expected NODE_ELEMENT (%u)",
                                     static_cast<int>(node.type()), static_cast<unsigned>(pugi::node_element));
    return node;
}

unsigned long CountAt(const CVIFImpl& impl, const Parts& parts)
{
    return static_cast<unsigned long>(Select(impl, parts).size());
}

} // namespace

// --- Selectors ---

pugi::xpath_node_set CVendorInfoFile::GetFieldNodes(const Selector& selector, pugi::xml_node context) const
{
    return m_Impl->GetFields(selector, context);
}

pugi::xpath_node_set CVendorInfoFile::GetFieldNodes(const Selector& selector) const
{
    return GetFieldNodes(selector, m_Impl->Root());
}

pugi::xpath_node_set CVendorInfoFile::GetAllFieldNodes() const
{
    return GetFieldNodes(Selector());
}

unsigned long CVendorInfoFile::Count(const Selector& selector, pugi::xml_node context) const
{
    return static_cast<unsigned long>(GetFieldNodes(selector, context).size());
}

unsigned long CVendorInfoFile::Count(const Selector& selector) const
{
    return Count(selector, m_Impl->Root());
}

unsigned long CVendorInfoFile::Count() const
{
    return Count(Selector());
}

pugi::xml_node CVendorInfoFile::GetElement(const Selector& selector, pugi::xml_node context) const
{
    return m_Impl->GetNode(selector, context);
}

pugi::xml_node CVendorInfoFile::GetElement(const Selector& selector) const
{
    return GetElement(selector, m_Impl->Root());
}

// --- Field readers ---

std::optional<unsigned long> CVendorInfoFile::DoGetNumericValue(const Selector& selector,
                                                                const pugi::xml_node& context) const
{
    const std::vector<CVIFField> fields = MakeFields(m_Impl->GetFields(selector, context));
    if (fields.size() != 1 || !fields.front().m_isNumeric)
        return std::nullopt;
    return static_cast<unsigned long>(fields.front().GetNumericValue());
}

std::optional<CSafeString> CVendorInfoFile::GetStringValue(const Selector& selector,
                                                           const pugi::xml_node& context) const
{
    const std::vector<CVIFField> fields = MakeFields(m_Impl->GetFields(selector, context));
    if (fields.size() != 1 || !fields.front().m_isNumeric)
        return std::nullopt;
    return fields.front().m_value;
}

std::optional<CVIFField> CVendorInfoFile::GetSingleField(const Selector& selector, pugi::xml_node context) const
{
    std::vector<CVIFField> fields = MakeFields(m_Impl->GetFields(selector, context));
    if (fields.empty())
        return std::nullopt;
    if (fields.size() > 1)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%zu fields in \"%s\" matched with \"%s\".", fields.size(),
                                     FilePath().get(), Text(selector).c_str());
    return std::move(fields.front());
}

std::optional<CVIFField> CVendorInfoFile::GetSingleField(const Selector& selector) const
{
    return GetSingleField(selector, m_Impl->Root());
}

CVIFField CVendorInfoFile::GetUniqueField(const Selector& selector, pugi::xml_node context) const
{
    std::optional<CVIFField> field = GetSingleField(selector, context);
    if (!field)
        throw std::out_of_range("No field in \"" + std::string(FilePath().get()) + "\" matched with \"" +
                                Text(selector) + "\".");
    return std::move(*field);
}

CVIFField CVendorInfoFile::GetUniqueField(const Selector& selector) const
{
    return GetUniqueField(selector, m_Impl->Root());
}

// --- Elements by index ---

pugi::xml_node CVendorInfoFile::GetComponent(unsigned long n) const
{
    return ElementAt(*m_Impl, ComponentPath(n));
}

pugi::xml_node CVendorInfoFile::GetRouter(unsigned long r) const
{
    return ElementAt(*m_Impl, RouterPath(r));
}

pugi::xml_node CVendorInfoFile::GetPcieEndpointId(unsigned long r, unsigned long e) const
{
    return ElementAt(*m_Impl, Nth(RouterPath(r), kPcieEndpoints, e));
}

pugi::xml_node CVendorInfoFile::GetSrcPdo(unsigned long n, unsigned long p) const
{
    return ElementAt(*m_Impl, Nth(ComponentPath(n), kSrcPdos, p));
}

pugi::xml_node CVendorInfoFile::GetSnkPdo(unsigned long n, unsigned long p) const
{
    return ElementAt(*m_Impl, Nth(ComponentPath(n), kSnkPdos, p));
}

pugi::xml_node CVendorInfoFile::GetSopSvid(unsigned long n, unsigned long s) const
{
    return ElementAt(*m_Impl, SopSvidPath(n, s));
}

pugi::xml_node CVendorInfoFile::GetSopSvidMode(unsigned long n, unsigned long s, unsigned long m) const
{
    return ElementAt(*m_Impl, SopModePath(n, s, m));
}

pugi::xml_node CVendorInfoFile::GetSopSvidModeVdo(unsigned long n, unsigned long s, unsigned long m,
                                                  unsigned long v) const
{
    return ElementAt(*m_Impl, Nth(SopModePath(n, s, m), kSopVdos, v));
}

pugi::xml_node CVendorInfoFile::GetCableSvid(unsigned long n, unsigned long s) const
{
    return ElementAt(*m_Impl, CableSvidPath(n, s));
}

pugi::xml_node CVendorInfoFile::GetCableSvidMode(unsigned long n, unsigned long s, unsigned long m) const
{
    return ElementAt(*m_Impl, CableModePath(n, s, m));
}

pugi::xml_node CVendorInfoFile::GetCableSvidModeVdo(unsigned long n, unsigned long s, unsigned long m,
                                                    unsigned long v) const
{
    return ElementAt(*m_Impl, Nth(CableModePath(n, s, m), kCableVdos, v));
}

// --- Element counts ---

unsigned long CVendorInfoFile::ComponentCount() const
{
    return CountAt(*m_Impl, Where(RootPath(), kComponents, {}));
}

unsigned long CVendorInfoFile::Usb4RouterCount() const
{
    return CountAt(*m_Impl, Where(ProductPath(), kRouters, {}));
}

unsigned long CVendorInfoFile::PcieEndpointIdsCount(unsigned long r) const
{
    return CountAt(*m_Impl, Where(RouterPath(r), kPcieEndpoints, {}));
}

unsigned long CVendorInfoFile::SrcPdoCount(unsigned long n) const
{
    return CountAt(*m_Impl, Where(ComponentPath(n), kSrcPdos, {}));
}

unsigned long CVendorInfoFile::SnkdoCount(unsigned long n) const
{
    return CountAt(*m_Impl, Where(ComponentPath(n), kSnkPdos, {}));
}

unsigned long CVendorInfoFile::SopSvidCount(unsigned long n) const
{
    return CountAt(*m_Impl, Where(ComponentPath(n), kSopSvids, {}));
}

unsigned long CVendorInfoFile::CableSvidCount(unsigned long n) const
{
    return CountAt(*m_Impl, Where(ComponentPath(n), kCableSvids, {}));
}

unsigned long CVendorInfoFile::SopSvidModeCount(unsigned long n, unsigned long s) const
{
    return CountAt(*m_Impl, Where(SopSvidPath(n, s), kSopModes, {}));
}

unsigned long CVendorInfoFile::CableSvidModeCount(unsigned long n, unsigned long s) const
{
    return CountAt(*m_Impl, Where(CableSvidPath(n, s), kCableModes, {}));
}

unsigned long CVendorInfoFile::SopSvidModeVdoCount(unsigned long n, unsigned long s, unsigned long m)
{
    return CountAt(*m_Impl, Where(SopModePath(n, s, m), kSopVdos, {}));
}

unsigned long CVendorInfoFile::CableSvidModeVdoCount(unsigned long n, unsigned long s, unsigned long m)
{
    return CountAt(*m_Impl, Where(CableModePath(n, s, m), kCableVdos, {}));
}

// --- Element lists ---

pugi::xpath_node_set CVendorInfoFile::GetComponentList(const Condition& x) const
{
    return Select(*m_Impl, Where(RootPath(), kComponents, x));
}

pugi::xpath_node_set CVendorInfoFile::GetRouterList(const Condition& x) const
{
    return Select(*m_Impl, Where(ProductPath(), kRouters, x));
}

pugi::xpath_node_set CVendorInfoFile::GetPcieEndpointIdsList(unsigned long r, const Condition& x) const
{
    return Select(*m_Impl, Where(RouterPath(r), kPcieEndpoints, x));
}

pugi::xpath_node_set CVendorInfoFile::GetSrcPdoList(unsigned long n, const Condition& x) const
{
    return Select(*m_Impl, Where(ComponentPath(n), kSrcPdos, x));
}

pugi::xpath_node_set CVendorInfoFile::GetSnkPdoList(unsigned long n, const Condition& x) const
{
    return Select(*m_Impl, Where(ComponentPath(n), kSnkPdos, x));
}

pugi::xpath_node_set CVendorInfoFile::GetSopSvidList(unsigned long n, const Condition& x) const
{
    return Select(*m_Impl, Where(ComponentPath(n), kSopSvids, x));
}

pugi::xpath_node_set CVendorInfoFile::GetSopSvidModeList(unsigned long n, unsigned long s, const Condition& x) const
{
    return Select(*m_Impl, Where(SopSvidPath(n, s), kSopModes, x));
}

pugi::xpath_node_set CVendorInfoFile::GetSopSvidModeVdoList(unsigned long n, unsigned long s, unsigned long m,
                                                            const Condition& x) const
{
    return Select(*m_Impl, Where(SopModePath(n, s, m), kSopVdos, x));
}

pugi::xpath_node_set CVendorInfoFile::GetCableSvidList(unsigned long n, const Condition& x) const
{
    return Select(*m_Impl, Where(ComponentPath(n), kCableSvids, x));
}

pugi::xpath_node_set CVendorInfoFile::GetCableSvidModeList(unsigned long n, unsigned long s,
                                                           const Condition& x) const
{
    return Select(*m_Impl, Where(CableSvidPath(n, s), kCableModes, x));
}

pugi::xpath_node_set CVendorInfoFile::GetCableSvidModeVdoList(unsigned long n, unsigned long s, unsigned long m,
                                                              const Condition& x) const
{
    return Select(*m_Impl, Where(CableModePath(n, s, m), kCableVdos, x));
}

// --- Field nodes of one element ---

pugi::xpath_node_set CVendorInfoFile::GetGlobalFieldNodes() const
{
    return Select(*m_Impl, Fields(RootPath()));
}

pugi::xpath_node_set CVendorInfoFile::GetProductLevelFieldNodes() const
{
    return Select(*m_Impl, Fields(ProductPath()));
}

pugi::xpath_node_set CVendorInfoFile::GetComponentFieldNodes(unsigned long n) const
{
    return Select(*m_Impl, Fields(ComponentPath(n)));
}

pugi::xpath_node_set CVendorInfoFile::GetRouterFieldNodes(unsigned long r) const
{
    return Select(*m_Impl, Fields(RouterPath(r)));
}

pugi::xpath_node_set CVendorInfoFile::GetPcieEndpointIdsFieldNodes(unsigned long r, unsigned long e) const
{
    return Select(*m_Impl, Fields(Nth(RouterPath(r), kPcieEndpoints, e)));
}

pugi::xpath_node_set CVendorInfoFile::GetSrcPdoFieldNodes(unsigned long n, unsigned long p) const
{
    return Select(*m_Impl, Fields(Nth(ComponentPath(n), kSrcPdos, p)));
}

pugi::xpath_node_set CVendorInfoFile::GetSnkPdoFieldNodes(unsigned long n, unsigned long p) const
{
    return Select(*m_Impl, Fields(Nth(ComponentPath(n), kSnkPdos, p)));
}

pugi::xpath_node_set CVendorInfoFile::GetSopSvidFieldNodes(unsigned long n, unsigned long s) const
{
    return Select(*m_Impl, Fields(SopSvidPath(n, s)));
}

pugi::xpath_node_set CVendorInfoFile::GetSopSvidModeFieldNodes(unsigned long n, unsigned long s,
                                                               unsigned long m) const
{
    return Select(*m_Impl, Fields(SopModePath(n, s, m)));
}

pugi::xpath_node_set CVendorInfoFile::GetSopSvidModeVdoFieldNodes(unsigned long n, unsigned long s, unsigned long m,
                                                                  unsigned long v) const
{
    return Select(*m_Impl, Fields(Nth(SopModePath(n, s, m), kSopVdos, v)));
}

pugi::xpath_node_set CVendorInfoFile::GetCableSvidFieldNodes(unsigned long n, unsigned long s) const
{
    return Select(*m_Impl, Fields(CableSvidPath(n, s)));
}

pugi::xpath_node_set CVendorInfoFile::GetCableSvidModeFieldNodes(unsigned long n, unsigned long s,
                                                                 unsigned long m) const
{
    return Select(*m_Impl, Fields(CableModePath(n, s, m)));
}

pugi::xpath_node_set CVendorInfoFile::GetCableSvidModeVdoFieldNodes(unsigned long n, unsigned long s,
                                                                    unsigned long m, unsigned long v) const
{
    return Select(*m_Impl, Fields(Nth(CableModePath(n, s, m), kCableVdos, v)));
}
