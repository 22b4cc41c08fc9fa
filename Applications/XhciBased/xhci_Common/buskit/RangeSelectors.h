#pragma once
// Finders and selectors that cut configuration descriptors into interfaces
// and USB functions, and BOS descriptors into device capabilities.
#include "buskit/DescriptorRange.h"

using FinderResult = std::pair<bool, CDescriptorRangeIterator>;

// First interface descriptor with alternate setting 0, or end.
FinderResult FindInterfaceBegin(CDescriptorRangeIterator begin, CDescriptorRangeIterator end);
// First interface association, or interface with alternate setting 0, or end.
FinderResult FindInterfaceEnd(CDescriptorRangeIterator begin, CDescriptorRangeIterator end);

// Finds the first descriptor of a function and records it in the selector's slot.
class start_function {
public:
    explicit start_function(ZEL_USB_COMMON_DESCRIPTOR** slot) : m_slot(slot) {}
    FinderResult operator()(CDescriptorRangeIterator begin, CDescriptorRangeIterator end) const;

private:
    ZEL_USB_COMMON_DESCRIPTOR** m_slot;
};

// Finds the first descriptor after the function recorded in the slot.
class end_function {
public:
    explicit end_function(ZEL_USB_COMMON_DESCRIPTOR** slot) : m_slot(slot) {}
    FinderResult operator()(CDescriptorRangeIterator begin, CDescriptorRangeIterator end) const;

private:
    ZEL_USB_COMMON_DESCRIPTOR** m_slot;
};

// Cuts USB functions: an interface association with its interfaces, or a single interface.
class function_selector : public CRangeSelector {
public:
    function_selector();
    // The finders point at this object's slot.
    function_selector(const function_selector&) = delete;
    function_selector& operator=(const function_selector&) = delete;
    ~function_selector() override;

private:
    ZEL_USB_COMMON_DESCRIPTOR* m_functionStart = nullptr;
};

// Cuts device capabilities of one capability type.
class capability_type_selector : public CRangeSelector {
public:
    explicit capability_type_selector(unsigned char capabilityType);
    ~capability_type_selector() override;
};

// An interface descriptor with alternate setting 0.
extern const std::function<bool(ZEL_USB_COMMON_DESCRIPTOR&)> InterfacePredicate;

CDescriptorRange::RangeVectPtr GetInterfaceList(const CDescriptorRange& range);
