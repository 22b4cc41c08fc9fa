#pragma once
// Views of USB descriptor bytes as a sequence of descriptors.
#include "groundwork/CustomUniquePtr.h"
#include "buskit/UsbDescriptors.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDescriptorRange;

// Position inside a descriptor range: the descriptor it stands on and the
// bytes from there to the end of the range.
class CDescriptorRangeIterator {
public:
    CDescriptorRangeIterator() = default;
    CDescriptorRangeIterator(ZEL_USB_COMMON_DESCRIPTOR* position, unsigned long remaining)
        : m_position(position), m_remaining(remaining) {}

    ZEL_USB_COMMON_DESCRIPTOR& operator*() const { return *m_position; }
    ZEL_USB_COMMON_DESCRIPTOR* operator->() const { return m_position; }
    ZEL_USB_COMMON_DESCRIPTOR* operator&() const { return m_position; }

    ZEL_USB_COMMON_DESCRIPTOR* Position() const { return m_position; }
    unsigned long Remaining() const { return m_remaining; }

    // Signed distance in bytes from other's position to this one.
    long operator-(const CDescriptorRangeIterator& other) const;
    // n descriptors further on; throws on a zero bLength or past the end.
    CDescriptorRangeIterator operator+(unsigned long n) const;
    CDescriptorRangeIterator& operator++();
    CDescriptorRangeIterator operator++(int);

    bool operator==(const CDescriptorRangeIterator& other) const
    {
        return m_position == other.m_position && m_remaining == other.m_remaining;
    }

    // The byte at offset of the current descriptor, when it lies inside both
    // the descriptor's bLength and the range; descriptor bytes are untrusted.
    bool HasField(std::size_t offset) const
    {
        return m_position != nullptr && usb_field::Has(*m_position, offset, m_remaining);
    }

private:
    ZEL_USB_COMMON_DESCRIPTOR* m_position = nullptr;
    unsigned long m_remaining = 0;
};

using DescriptorFinder =
    std::function<std::pair<bool, CDescriptorRangeIterator>(CDescriptorRangeIterator, CDescriptorRangeIterator)>;
using DescriptorPredicate = std::function<bool(const CDescriptorRangeIterator&)>;

// Says where a sub-range starts and where it ends.
class CRangeSelector {
public:
    CRangeSelector(const DescriptorFinder& start, const DescriptorFinder& finish);
    explicit CRangeSelector(const DescriptorPredicate& predicate);
    CRangeSelector(const DescriptorPredicate& start, DescriptorPredicate& finish);
    CRangeSelector(const CRangeSelector& other);
    CRangeSelector& operator=(const CRangeSelector& other);
    virtual ~CRangeSelector();

    const DescriptorFinder& FindStartFunc() const { return m_finders->start; }
    const DescriptorFinder& FindFinishFunc() const { return m_finders->finish; }
    DescriptorFinder& FindStartFunc() { return m_finders->start; }
    DescriptorFinder& FindFinishFunc() { return m_finders->finish; }

    std::pair<bool, CDescriptorRangeIterator> FindStart(CDescriptorRangeIterator begin,
                                                        CDescriptorRangeIterator end) const;
    std::pair<bool, CDescriptorRangeIterator> FindFinish(CDescriptorRangeIterator begin,
                                                         CDescriptorRangeIterator end) const;

private:
    struct Finders {
        DescriptorFinder start;
        DescriptorFinder finish;
    };
    std::unique_ptr<Finders> m_finders;
};

// A finder that stops at the first descriptor of one type.
class DescriptorType {
public:
    explicit DescriptorType(uint8_t type) : m_type(type) {}
    std::pair<bool, CDescriptorRangeIterator> operator()(CDescriptorRangeIterator begin,
                                                         CDescriptorRangeIterator end) const;

private:
    uint8_t m_type;
};

// A view of descriptor bytes; never owns them.
class CDescriptorRange {
public:
    using RangeVect = std::vector<CDescriptorRange>;
    // Lists and texts handed to other libraries are freed by this one.
    using RangeVectPtr = custom_unique_ptr<RangeVect>;
    using StringPtr = custom_unique_ptr<std::string>;

    CDescriptorRange() = default;
    CDescriptorRange(void* start, unsigned short length);
    CDescriptorRange(CDescriptorRangeIterator begin, CDescriptorRangeIterator end);
    CDescriptorRange(const CDescriptorRange&) = default;
    CDescriptorRange& operator=(const CDescriptorRange&) = default;
    virtual ~CDescriptorRange();

    virtual void Reset(void* start, unsigned short length);
    virtual void Reset(CDescriptorRangeIterator begin, CDescriptorRangeIterator end);
    virtual void Reset();

    unsigned char* Bytes() const { return m_start; }
    ZEL_USB_COMMON_DESCRIPTOR* Descriptors() const { return reinterpret_cast<ZEL_USB_COMMON_DESCRIPTOR*>(m_start); }
    unsigned short Length() const { return m_length; }

    CDescriptorRangeIterator begin() const;
    CDescriptorRangeIterator end() const;
    ZEL_USB_COMMON_DESCRIPTOR& operator[](unsigned long n) const;

    CDescriptorRangeIterator FindFirst(unsigned char type) const;
    CDescriptorRangeIterator ValidUntil() const;
    bool Valid() const;

    static CDescriptorRange SubRange(CDescriptorRangeIterator begin, CDescriptorRangeIterator end);
    static CDescriptorRange SubRange(CDescriptorRangeIterator begin, CDescriptorRangeIterator end,
                                     const CRangeSelector& selector);
    static CDescriptorRange SubRange(CDescriptorRangeIterator begin, CDescriptorRangeIterator end,
                                     const DescriptorFinder& start, const DescriptorFinder& finish);
    CDescriptorRange SubRange(const CRangeSelector& selector) const;
    CDescriptorRange SubRange(const DescriptorFinder& start, const DescriptorFinder& finish) const;

    RangeVectPtr GetSubRanges(const CRangeSelector& selector) const;
    RangeVectPtr GetSubRanges(const DescriptorFinder& start, const DescriptorFinder& finish) const;
    RangeVectPtr GetAll() const;
    RangeVectPtr GetAll(unsigned char type) const;

    unsigned short Count() const;
    unsigned short Count(unsigned char type) const;
    unsigned short Count(CRangeSelector selector) const;
    unsigned short Count(DescriptorPredicate predicate) const;
    unsigned short Count(DescriptorFinder start, DescriptorFinder finish) const;

    // Hexadecimal dump, one labelled line per descriptor; comment gives the
    // form that pastes into source text as a byte array.
    StringPtr OutputString(bool comment) const;

    static std::pair<bool, CDescriptorRangeIterator> AlwaysTrue(CDescriptorRangeIterator begin,
                                                                CDescriptorRangeIterator end);
    static void TheRangeVectDeleter(RangeVect* ranges);
    static void TheStringDeleter(std::string* text);

private:
    void Assign(void* start, unsigned short length);

    unsigned char* m_start = nullptr;
    unsigned short m_length = 0;
};

bool operator==(const CDescriptorRange& a, const CDescriptorRange& b);
inline bool operator!=(const CDescriptorRange& a, const CDescriptorRange& b) { return !(a == b); }

