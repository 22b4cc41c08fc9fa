#include "buskit/RangeSelectors.h"

#include "internal/BuskitSupport.h"

namespace {

// Only descriptors that hold every field a finder reads can match.
bool IsInterfaceAlt0(const CDescriptorRangeIterator& it)
{
    return it.HasField(3) && it->bDescriptorType == usb_desc_type::Interface && usb_field::Byte(*it, 3) == 0;
}

bool IsAssociation(const CDescriptorRangeIterator& it)
{
    return it.HasField(3) && it->bDescriptorType == usb_desc_type::InterfaceAssociation;
}

bool IsCapability(const CDescriptorRangeIterator& it, unsigned char capabilityType)
{
    return it.HasField(2) && it->bDescriptorType == usb_desc_type::DeviceCapability &&
           usb_field::Byte(*it, 2) == capabilityType;
}

template <typename Predicate>
FinderResult FindIf(CDescriptorRangeIterator begin, CDescriptorRangeIterator end, Predicate predicate)
{
    for (auto it = begin; it != end; ++it) {
        if (predicate(it))
            return {true, it};
    }
    return {true, end};
}

// The interface number that begins the function after the recorded one.
uint8_t NextInterfaceNumber(const ZEL_USB_COMMON_DESCRIPTOR* start)
{
    const uint8_t type = start != nullptr ? start->bDescriptorType : 0;
    if (type == usb_desc_type::InterfaceAssociation)
        return static_cast<uint8_t>(usb_field::Byte(*start, 2) + usb_field::Byte(*start, 3));
    if (type == usb_desc_type::Interface)
        return static_cast<uint8_t>(usb_field::Byte(*start, 2) + 1);
    buskit::ThrowRunTime("Descriptor has type 0x%02X: not valid for USB Function.", static_cast<unsigned>(type));
}

} // namespace

FinderResult FindInterfaceBegin(CDescriptorRangeIterator begin, CDescriptorRangeIterator end)
{
    return FindIf(begin, end, IsInterfaceAlt0);
}

FinderResult FindInterfaceEnd(CDescriptorRangeIterator begin, CDescriptorRangeIterator end)
{
    return FindIf(begin, end, [](const CDescriptorRangeIterator& it) { return IsAssociation(it) || IsInterfaceAlt0(it); });
}

FinderResult start_function::operator()(CDescriptorRangeIterator begin, CDescriptorRangeIterator end) const
{
    if (begin == end)
        return {true, begin};
    auto found = FindInterfaceEnd(begin, end);
    if (found.second != end)
        *m_slot = found.second.Position();
    return found;
}

FinderResult end_function::operator()(CDescriptorRangeIterator begin, CDescriptorRangeIterator end) const
{
    if (begin == end)
        return {true, end};
    return FindIf(begin, end, [this](const CDescriptorRangeIterator& it) {
        if (IsAssociation(it))
            return true;
        return IsInterfaceAlt0(it) && usb_field::Byte(*it, 2) == NextInterfaceNumber(*m_slot);
    });
}

function_selector::function_selector()
    : CRangeSelector(start_function(&m_functionStart), end_function(&m_functionStart))
{
}

function_selector::~function_selector() = default;

capability_type_selector::capability_type_selector(unsigned char capabilityType)
    : CRangeSelector(DescriptorPredicate(
          [capabilityType](const CDescriptorRangeIterator& it) { return IsCapability(it, capabilityType); }))
{
}

capability_type_selector::~capability_type_selector() = default;

const std::function<bool(ZEL_USB_COMMON_DESCRIPTOR&)> InterfacePredicate = [](ZEL_USB_COMMON_DESCRIPTOR& d) {
    return usb_field::Has(d, 3) && d.bDescriptorType == usb_desc_type::Interface && usb_field::Byte(d, 3) == 0;
};

CDescriptorRange::RangeVectPtr GetInterfaceList(const CDescriptorRange& range)
{
    return range.GetSubRanges(FindInterfaceBegin, FindInterfaceEnd);
}
