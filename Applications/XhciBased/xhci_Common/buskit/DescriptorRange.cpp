#include "buskit/DescriptorRange.h"

#include "conformkit/state/AppState.h"
#include "internal/BuskitSupport.h"
#include "conformkit/log/Logger.h"

#include <cstring>

namespace {

constexpr const char* kOutOfRange = "Invalid Descriptor Range Iterator: out of range.";
constexpr const char* kZeroLength = "Invalid descriptor:  bLength must be greater than 0.";

unsigned char* BytesOf(ZEL_USB_COMMON_DESCRIPTOR* d) { return reinterpret_cast<unsigned char*>(d); }

// Turns a predicate into a finder that keeps its own copy of the predicate.
DescriptorFinder GenerateSelector(const DescriptorPredicate& predicate)
{
    return [predicate](CDescriptorRangeIterator begin, CDescriptorRangeIterator end) {
        for (auto it = begin; it != end; ++it) {
            if (predicate(it))
                return std::make_pair(true, it);
        }
        return std::make_pair(true, end);
    };
}

// Always shown: the range is used only up to its last well-formed descriptor.
void ReportRangeNotValid(const ZEL_USB_COMMON_DESCRIPTOR* validEnd, const ZEL_USB_COMMON_DESCRIPTOR* rangeEnd)
{
    constexpr int kAddressDigits = 16;
    const CFormattedString text(
        "Descriptor Range is not valid.\n  End of last valid descriptor:  0x%0*llX.\n  End of Descriptor Range 0x%0*llX.\n",
        kAddressDigits, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(validEnd)), kAddressDigits,
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(rangeEnd)));
    CAppState::Log()->PrintOnly(0, "%s", text.Text());
}

CDescriptorRange::RangeVectPtr NewRangeVect()
{
    return {new CDescriptorRange::RangeVect(), &CDescriptorRange::TheRangeVectDeleter};
}

} // namespace

// ---- iterator ----

long CDescriptorRangeIterator::operator-(const CDescriptorRangeIterator& other) const
{
    return static_cast<long>(BytesOf(m_position) - BytesOf(other.m_position));
}

CDescriptorRangeIterator CDescriptorRangeIterator::operator+(unsigned long n) const
{
    CDescriptorRangeIterator it = *this;
    for (unsigned long steps = 0; steps < n;) {
        if (it.m_remaining == 0)
            buskit::ThrowRunTime(kOutOfRange);
        const unsigned long length = it.m_position->bLength;
        if (length == 0)
            buskit::ThrowRunTime(kZeroLength);
        if (it.m_remaining >= length) {
            it.m_position = reinterpret_cast<ZEL_USB_COMMON_DESCRIPTOR*>(BytesOf(it.m_position) + length);
            it.m_remaining -= length;
            ++steps;
            continue;
        }
        // The descriptor runs past the end of the range: land on the end.
        it.m_position = reinterpret_cast<ZEL_USB_COMMON_DESCRIPTOR*>(BytesOf(it.m_position) + it.m_remaining);
        it.m_remaining = 0;
        if (++steps < n)
            buskit::ThrowRunTime(kOutOfRange);
    }
    return it;
}

CDescriptorRangeIterator& CDescriptorRangeIterator::operator++()
{
    *this = *this + 1;
    return *this;
}

CDescriptorRangeIterator CDescriptorRangeIterator::operator++(int)
{
    CDescriptorRangeIterator previous = *this;
    *this = *this + 1;
    return previous;
}

// ---- selector ----

CRangeSelector::CRangeSelector(const DescriptorFinder& start, const DescriptorFinder& finish)
    : m_finders(std::make_unique<Finders>(Finders{start, finish}))
{
}

CRangeSelector::CRangeSelector(const DescriptorPredicate& predicate)
    : CRangeSelector(GenerateSelector(predicate), GenerateSelector(predicate))
{
}

CRangeSelector::CRangeSelector(const DescriptorPredicate& start, DescriptorPredicate& finish)
    : CRangeSelector(GenerateSelector(start), GenerateSelector(finish))
{
}

CRangeSelector::CRangeSelector(const CRangeSelector& other)
    : m_finders(std::make_unique<Finders>(*other.m_finders))
{
}

CRangeSelector& CRangeSelector::operator=(const CRangeSelector& other)
{
    if (this != &other)
        *m_finders = *other.m_finders;
    return *this;
}

CRangeSelector::~CRangeSelector() = default;

std::pair<bool, CDescriptorRangeIterator> CRangeSelector::FindStart(CDescriptorRangeIterator begin,
                                                                    CDescriptorRangeIterator end) const
{
    return m_finders->start(begin, end);
}

std::pair<bool, CDescriptorRangeIterator> CRangeSelector::FindFinish(CDescriptorRangeIterator begin,
                                                                     CDescriptorRangeIterator end) const
{
    return m_finders->finish(begin, end);
}

std::pair<bool, CDescriptorRangeIterator> DescriptorType::operator()(CDescriptorRangeIterator begin,
                                                                     CDescriptorRangeIterator end) const
{
    for (auto it = begin; it != end; ++it) {
        if (it.HasField(1) && it->bDescriptorType == m_type)
            return {true, it};
    }
    return {true, end};
}

// ---- range ----

CDescriptorRange::CDescriptorRange(void* start, unsigned short length) { Assign(start, length); }

CDescriptorRange::CDescriptorRange(CDescriptorRangeIterator begin, CDescriptorRangeIterator end)
{
    Assign(BytesOf(begin.Position()), static_cast<unsigned short>(end - begin));
}

CDescriptorRange::~CDescriptorRange() = default;

void CDescriptorRange::Assign(void* start, unsigned short length)
{
    if (start == nullptr || length == 0) {
        m_start = nullptr;
        m_length = 0;
        return;
    }
    m_start = static_cast<unsigned char*>(start);
    m_length = length;
}

void CDescriptorRange::Reset(void* start, unsigned short length) { Assign(start, length); }

void CDescriptorRange::Reset(CDescriptorRangeIterator begin, CDescriptorRangeIterator end)
{
    if (begin.Position() == nullptr || end.Position() == nullptr || end - begin <= 0) {
        Reset();
        return;
    }
    Reset(BytesOf(begin.Position()), static_cast<unsigned short>(end - begin));
}

void CDescriptorRange::Reset() { Reset(nullptr, 0); }

CDescriptorRangeIterator CDescriptorRange::begin() const { return {Descriptors(), m_length}; }

CDescriptorRangeIterator CDescriptorRange::end() const
{
    if (m_start == nullptr)
        return begin();
    return {reinterpret_cast<ZEL_USB_COMMON_DESCRIPTOR*>(m_start + m_length), 0};
}

ZEL_USB_COMMON_DESCRIPTOR& CDescriptorRange::operator[](unsigned long n) const { return *(begin() + n); }

CDescriptorRangeIterator CDescriptorRange::FindFirst(unsigned char type) const
{
    // The type byte is compared before stepping, so a zero-length descriptor
    // is still found. It is read only inside the range, and a one-byte
    // descriptor has none: the byte after it starts the next descriptor.
    const auto last = end();
    for (auto it = begin(); it != last; ++it) {
        if (it.Remaining() >= 2 && it->bLength != 1 && it->bDescriptorType == type)
            return it;
    }
    return last;
}

CDescriptorRangeIterator CDescriptorRange::ValidUntil() const
{
    unsigned long budget = m_length;
    const auto last = end();
    auto it = begin();
    while (it != last) {
        const unsigned long length = it->bLength;
        if (length == 0 || length > budget)
            break;
        budget -= length;
        ++it;
    }
    return it;
}

bool CDescriptorRange::Valid() const { return ValidUntil() == end(); }

CDescriptorRange CDescriptorRange::SubRange(CDescriptorRangeIterator begin, CDescriptorRangeIterator end)
{
    return CDescriptorRange(begin, end);
}

CDescriptorRange CDescriptorRange::SubRange(CDescriptorRangeIterator begin, CDescriptorRangeIterator end,
                                            const CRangeSelector& selector)
{
    const auto [startFound, start] = selector.FindStart(begin, end);
    if (!startFound || start == end)
        return {};
    const auto [finishFound, finish] = selector.FindFinish(start + 1, end);
    if (!finishFound)
        return {};
    // A finder is caller code: never cut outside the bytes between begin and end.
    if (start - begin < 0 || finish - start <= 0 || end - finish < 0)
        return {};
    return CDescriptorRange(start, finish);
}

CDescriptorRange CDescriptorRange::SubRange(CDescriptorRangeIterator begin, CDescriptorRangeIterator end,
                                            const DescriptorFinder& start, const DescriptorFinder& finish)
{
    return SubRange(begin, end, CRangeSelector(start, finish));
}

CDescriptorRange CDescriptorRange::SubRange(const CRangeSelector& selector) const
{
    return SubRange(begin(), end(), selector);
}

CDescriptorRange CDescriptorRange::SubRange(const DescriptorFinder& start, const DescriptorFinder& finish) const
{
    return SubRange(begin(), end(), CRangeSelector(start, finish));
}

CDescriptorRange::RangeVectPtr CDescriptorRange::GetSubRanges(const CRangeSelector& selector) const
{
    auto result = NewRangeVect();
    const auto validEnd = ValidUntil();
    if (validEnd != end())
        ReportRangeNotValid(validEnd.Position(), end().Position());

    auto scan = begin();
    while (scan != validEnd) {
        const CDescriptorRange sub = SubRange(scan, validEnd, selector);
        if (sub.Length() == 0)
            break;
        result->push_back(sub);
        const unsigned char* subEnd = sub.Bytes() + sub.Length();
        while (scan != validEnd && BytesOf(scan.Position()) < subEnd)
            ++scan;
    }
    return result;
}

CDescriptorRange::RangeVectPtr CDescriptorRange::GetSubRanges(const DescriptorFinder& start,
                                                              const DescriptorFinder& finish) const
{
    return GetSubRanges(CRangeSelector(start, finish));
}

CDescriptorRange::RangeVectPtr CDescriptorRange::GetAll() const { return GetSubRanges(AlwaysTrue, AlwaysTrue); }

CDescriptorRange::RangeVectPtr CDescriptorRange::GetAll(unsigned char type) const
{
    return GetSubRanges(DescriptorType(type), AlwaysTrue);
}

unsigned short CDescriptorRange::Count() const { return static_cast<unsigned short>(GetAll()->size()); }

unsigned short CDescriptorRange::Count(unsigned char type) const
{
    return static_cast<unsigned short>(GetAll(type)->size());
}

unsigned short CDescriptorRange::Count(CRangeSelector selector) const
{
    return static_cast<unsigned short>(GetSubRanges(selector)->size());
}

unsigned short CDescriptorRange::Count(DescriptorPredicate predicate) const
{
    return Count(CRangeSelector(predicate));
}

unsigned short CDescriptorRange::Count(DescriptorFinder start, DescriptorFinder finish) const
{
    return Count(CRangeSelector(start, finish));
}

std::pair<bool, CDescriptorRangeIterator> CDescriptorRange::AlwaysTrue(CDescriptorRangeIterator begin,
                                                                       CDescriptorRangeIterator)
{
    return {true, begin};
}

void CDescriptorRange::TheRangeVectDeleter(RangeVect* ranges) { delete ranges; }

void CDescriptorRange::TheStringDeleter(std::string* text) { delete text; }

bool operator==(const CDescriptorRange& a, const CDescriptorRange& b)
{
    if (a.Bytes() != nullptr && b.Bytes() != nullptr)
        return a.Length() == b.Length() && std::memcmp(a.Bytes(), b.Bytes(), a.Length()) == 0;
    return a.Bytes() == nullptr && b.Bytes() == nullptr;
}
