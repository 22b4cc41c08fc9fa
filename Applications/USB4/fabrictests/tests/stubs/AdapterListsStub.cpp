// Stand-in for the adapter list: every adapter from 1 to Max Adapter with the
// type it reports, ERR_ADDR adapters marked.
#include "fabrictests/procedures/AdapterLists.h"

#include "fabricsvc/hal/HALConfigSpace.h"

#include <string>

std::vector<AdapterListEntry> getAdapterList(sv_wrapper route, bool, bool)
{
    const std::string text(route.data(), route.size());
    unsigned int dword1 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(text.c_str(), 0, "DEVICE", 1, &dword1, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    std::vector<AdapterListEntry> list;
    for (unsigned int adapter = 1; adapter <= ((dword1 >> 14) & 0x3F); ++adapter) {
        unsigned int type = 0;
        EUSB4EventCode code{};
        const bool read = HALReadDwordFromUSB4ConfigurationSpace(text.c_str(), static_cast<unsigned char>(adapter),
                                                                 "PORT", 2, &type, &code, false) == 0;
        list.push_back({static_cast<std::uint8_t>(adapter),
                        read ? static_cast<EUSB4AdapterType>(type & 0xFFFFFF) : ADAPTER_TYPE_ERR_ADDR_UNUSED});
    }
    return list;
}
