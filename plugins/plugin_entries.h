#pragma once
// The records of the plug-in list: one Photoshop-interface filter (read from the `.pnix_pipl`
// section of a shared object) and one Pixia-style filter (a shared object exporting
// FilterGetTitle and FilterProc), and the list holding both kinds in menu order.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pnix {

// A four-character code c1c2c3c4 as the integer c1·2^24 + c2·2^16 + c3·2^8 + c4.
constexpr uint32_t fourCharCode(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8
        | uint32_t(uint8_t(c[3]));
}

// Input handling, output handling, flags 1, flags 2 of one filter case.
using FilterCaseInfo = std::array<uint8_t, 4>;

struct PhotoshopFilterEntry {
    std::string filePath;
    std::string progressText;
    std::string entryPoint;
    int32_t supportedModes = 0;
    // The plug-in's kept `data` and `parameters` between runs; never stored, 0 after loading.
    intptr_t pluginData = 0;
    intptr_t parameters = 0;
    std::string category;
    std::string name;
    uint16_t priority = 0;
    std::array<FilterCaseInfo, 7> caseInfo = defaultCaseInfo();
    int32_t version = 4;

    static constexpr std::array<FilterCaseInfo, 7> defaultCaseInfo()
    {
        std::array<FilterCaseInfo, 7> cases {};
        for (auto& c : cases)
            c = { 1, 1, 0, 0 };
        return cases;
    }
    bool operator==(const PhotoshopFilterEntry&) const = default;
};

struct PixiaFilterEntry {
    std::string filePath;
    std::string category; // the name of the folder holding the file
    std::string title;
    int32_t titleValue = 0; // the options flag FilterGetTitle left (non-zero: has options)
    bool operator==(const PixiaFilterEntry&) const = default;
};

// Both kinds in menu order. Global index i < photoshop.size() is Photoshop entry i, the rest
// Pixia entry i - photoshop.size().
struct PluginList {
    std::vector<PhotoshopFilterEntry> photoshop;
    std::vector<PixiaFilterEntry> pixia;

    int count() const { return int(photoshop.size() + pixia.size()); }
    bool empty() const { return photoshop.empty() && pixia.empty(); }
    // The menu text of entry `index` (name or title), empty beyond the lists.
    std::string entryName(int index) const;
    bool operator==(const PluginList&) const = default;
};

} // namespace pnix
