/*
 * Reads a plug-in's ELF structure through a PluginBytes reader without loading it, and turns
 * single PIPL resources into filter entries. readPluginFile checks the ELF header, reads the
 * section header table and the section-name table, collects the records of every `.pnix_pipl`
 * section with splitPiplSection, then scans each dynamic symbol table for defined FilterProc and
 * FilterGetTitle. Every read is preceded by 64-bit checks against the file size before any buffer
 * is sized. readPipl is called separately, once per resource taken from PluginFileInfo.
 * PluginList::entryName maps the combined menu index onto the two entry lists.
 */
#include "plugins/plugin_file.h"

#include "core/byte_io.h"
#include "resources/strings.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pnix {

namespace {

// ELF values: e_type ET_DYN, section types SHT_NOBITS and SHT_DYNSYM, and the ELF64 sizes of one
// section header and one symbol entry.
constexpr uint16_t kElfTypeShared = 3;
constexpr uint32_t kSectionNoBits = 8;
constexpr uint32_t kSectionDynamicSymbols = 11;
constexpr uint64_t kSectionHeaderSize = 64;
constexpr uint64_t kSymbolSize = 24;

// Combines two little-endian 32-bit halves, low half first.
uint64_t loadLE64(const uint8_t* p)
{
    return uint64_t(loadLE32(p)) | uint64_t(loadLE32(p + 4)) << 32;
}

// The ELF64 section header fields this reader uses: sh_name, sh_type, sh_offset, sh_size and
// sh_link.
struct Section {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
};

Section sectionAt(const uint8_t* p)
{
    // Byte offsets 0, 4, 24, 32 and 40 are where ELF64 places these fields in a 64-byte section
    // header.
    return { loadLE32(p), loadLE32(p + 4), loadLE64(p + 24), loadLE64(p + 32), loadLE32(p + 40) };
}

// Reads a section's bytes when it lies in the file and is at most `limit` bytes.
bool readSection(const PluginBytes& file, const Section& s, uint64_t limit, std::vector<uint8_t>& out)
{
    // The offset is compared with the file size before it is subtracted, so file.size - s.offset
    // cannot wrap. For example, offset 100 and size 50 in a 120-byte file fail because 50 > 20.
    // NOBITS sections have no bytes in the file, so they are refused rather than read.
    if (s.type == kSectionNoBits || s.size > limit || s.offset > file.size || s.size > file.size - s.offset)
        return false;
    out.resize(size_t(s.size));
    // A zero-sized section succeeds without calling read.
    return s.size == 0 || file.read(s.offset, out.data(), s.size);
}

// The zero-terminated name at `offset` of a string table, empty when it runs past the end.
std::string_view nameAt(const std::vector<uint8_t>& strings, uint64_t offset)
{
    if (offset >= strings.size())
        return {};
    const auto* start = reinterpret_cast<const char*>(strings.data() + offset);
    // The search is bounded by the table's remaining length, so a name with no terminator comes
    // back empty instead of running past the buffer.
    const void* end = std::memchr(start, 0, strings.size() - size_t(offset));
    if (!end)
        return {};
    return { start, size_t(static_cast<const char*>(end) - start) };
}

void readDynamicSymbols(const PluginBytes& file, const std::vector<Section>& sections, const Section& symbols,
    PluginFileInfo& info)
{
    // A symbol table's sh_link names its string table. An index outside the section list leaves
    // both flags unset, but the file is not refused.
    if (symbols.link >= sections.size())
        return;
    std::vector<uint8_t> table, strings;
    // A table that is over the limit or outside the file also only skips this symbol table;
    // readElf still succeeds.
    if (!readSection(file, symbols, kSymbolTableLimit, table)
        || !readSection(file, sections[symbols.link], kSymbolTableLimit, strings))
        return;
    // Only whole 24-byte entries are visited; a shorter tail is ignored.
    for (uint64_t at = 0; at + kSymbolSize <= table.size(); at += kSymbolSize) {
        const uint8_t* sym = table.data() + at;
        const uint16_t sectionIndex = loadLE16(sym + 6);
        // The high nibble of st_info is the binding: 1 is global and 2 is weak. Section index 0
        // marks an imported symbol, which does not count as defining the export.
        const unsigned binding = sym[4] >> 4;
        if (sectionIndex == 0 || (binding != 1 && binding != 2)) // undefined, or local
            continue;
        const std::string_view name = nameAt(strings, loadLE32(sym));
        if (name == "FilterProc")
            info.definesFilterProc = true;
        else if (name == "FilterGetTitle")
            info.definesFilterGetTitle = true;
    }
}

std::string countedText(std::span<const uint8_t> data)
{
    // The caller must check that data is non-empty and that data[0] <= data.size() - 1. The first
    // byte is the length, so {3,'A','B','C'} gives "ABC".
    return std::string(reinterpret_cast<const char*>(data.data() + 1), data[0]);
}

std::string zeroTerminatedText(std::span<const uint8_t> data)
{
    const auto* start = reinterpret_cast<const char*>(data.data());
    const void* end = std::memchr(start, 0, data.size());
    // Without a terminator, the whole span becomes the text.
    return std::string(start, end ? static_cast<const char*>(end) - start : data.size());
}

} // namespace

std::string PluginList::entryName(int index) const
{
    // With 3 Photoshop entries and 2 Pixia entries, index 4 gives pixia[1].title and index 5 gives
    // an empty string.
    if (index < 0)
        return {};
    if (size_t(index) < photoshop.size())
        return photoshop[size_t(index)].name;
    const size_t pixiaIndex = size_t(index) - photoshop.size();
    return pixiaIndex < pixia.size() ? pixia[pixiaIndex].title : std::string();
}

PluginBytes pluginBytesOf(std::span<const uint8_t> bytes)
{
    // The lambda captures the span, not the bytes, so the buffer must outlive the returned
    // PluginBytes. Checking the offset before the subtraction keeps the bounds test from wrapping.
    return { bytes.size(), [bytes](uint64_t offset, void* out, uint64_t n) {
                if (offset > bytes.size() || n > bytes.size() - offset)
                    return false;
                // An empty read returns before memcpy, so memcpy never receives an empty span's
                // pointer.
                if (n == 0)
                    return true;
                std::memcpy(out, bytes.data() + offset, size_t(n));
                return true;
            } };
}

namespace {

bool readElf(const PluginBytes& file, PluginFileInfo& info)
{
    uint8_t header[64];
    // 64 bytes is the size of an ELF64 header.
    if (file.size < sizeof header || !file.read(0, header, sizeof header))
        return false;
    // The identity bytes must be the magic, class 2 (64-bit), data 1 (little-endian) and version
    // 1.
    if (std::memcmp(header,
            "\x7F"
            "ELF",
            4)
            != 0
        || header[4] != 2 || header[5] != 1 || header[6] != 1)
        return false;
    // e_type at offset 16 must be a shared object, and e_machine at offset 18 must be this build's
    // kPluginMachine.
    if (loadLE16(header + 16) != kElfTypeShared || loadLE16(header + 18) != kPluginMachine)
        return false;
    // These are e_shoff, e_shentsize, e_shnum and e_shstrndx.
    const uint64_t tableOffset = loadLE64(header + 40);
    const uint16_t entrySize = loadLE16(header + 58);
    uint64_t count = loadLE16(header + 60);
    uint32_t namesIndex = loadLE16(header + 62);
    if (tableOffset == 0 || entrySize != kSectionHeaderSize || tableOffset > file.size)
        return false;
    if (count == 0 || namesIndex == 0xFFFF) {
        // More sections than the header holds: the counts live in section 0.
        uint8_t first[kSectionHeaderSize];
        // tableOffset <= file.size was checked above, so this subtraction cannot wrap.
        if (file.size - tableOffset < kSectionHeaderSize || !file.read(tableOffset, first, sizeof first))
            return false;
        if (count == 0)
            count = loadLE64(first + 32);
        if (namesIndex == 0xFFFF)
            namesIndex = loadLE32(first + 40);
    }
    // Dividing the limit first keeps count * 64 from overflowing, which allows at most 262144
    // headers. The table must then also fit between tableOffset and the end of the file.
    if (count > kSymbolTableLimit / kSectionHeaderSize
        || count * kSectionHeaderSize > file.size - tableOffset)
        return false;
    std::vector<uint8_t> table(size_t(count * kSectionHeaderSize));
    if (!file.read(tableOffset, table.data(), table.size()))
        return false;
    std::vector<Section> sections;
    sections.reserve(size_t(count)); // bounded by the file's size above
    for (uint64_t i = 0; i < count; ++i)
        sections.push_back(sectionAt(table.data() + i * kSectionHeaderSize));
    // The name-table index, whether from the header or from section 0, must name an existing
    // section, or the file is refused.
    if (namesIndex >= count)
        return false;
    std::vector<uint8_t> names;
    if (!readSection(file, sections[namesIndex], kSymbolTableLimit, names))
        return false;

    // Several sections of the name share the limit.
    uint64_t piplLeft = kPiplSectionLimit;
    for (const Section& s : sections) {
        if (nameAt(names, s.name) != ".pnix_pipl")
            continue;
        std::vector<uint8_t> bytes;
        // piplLeft is the limit passed in, so the sizes of all matching sections together stay
        // within kPiplSectionLimit. For example, sections of 40 KiB and 30 KiB fail on the second,
        // because only 24 KiB remain, and the whole file is refused.
        if (!readSection(file, s, piplLeft, bytes))
            return false;
        piplLeft -= bytes.size();
        // This is set even when the section yields no resources, which is enough to keep the file
        // from being a Pixia candidate.
        info.hasPiplSection = true;
        for (auto& resource : splitPiplSection(bytes))
            info.piplResources.push_back(std::move(resource));
    }
    // Every dynamic symbol table is scanned after the description sections. A problem inside one
    // never refuses the file.
    for (const Section& s : sections) {
        if (s.type == kSectionDynamicSymbols)
            readDynamicSymbols(file, sections, s, info);
    }
    return true;
}

} // namespace

bool readPluginFile(const PluginBytes& file, PluginFileInfo& info)
{
    // Cleared first, so results left from an earlier use of the same object do not carry over.
    info = {};
    // readElf can append resources before failing on a later section, so info is cleared again on
    // refusal.
    if (readElf(file, info))
        return true;
    info = {}; // nothing of a refused file
    return false;
}

bool readPluginFile(const std::string& path, PluginFileInfo& info)
{
    // info is cleared even when the open fails.
    info = {};
    // O_NONBLOCK: a FIFO put in the file's place since it was looked at never blocks the search.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st { };
    bool ok = false;
    // Only a regular file is read. A directory or device is refused, and the descriptor is still
    // closed.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The size comes from fstat at open time. If the file later shrinks, pread reaches its end
        // and the read fails.
        PluginBytes file { uint64_t(st.st_size), [fd](uint64_t offset, void* out, uint64_t n) {
                              auto* p = static_cast<uint8_t*>(out);
                              while (n > 0) {
                                  // pread may return fewer bytes than asked, so the loop continues
                                  // until all n arrive. A return of 0 (end of file) or -1 (error)
                                  // fails the read.
                                  const ssize_t got = ::pread(fd, p, size_t(n), off_t(offset));
                                  if (got <= 0)
                                      return false;
                                  p += got;
                                  offset += uint64_t(got);
                                  n -= uint64_t(got);
                              }
                              return true;
                          } };
        ok = readPluginFile(file, info);
    }
    ::close(fd);
    return ok;
}

std::vector<std::vector<uint8_t>> splitPiplSection(std::span<const uint8_t> section)
{
    std::vector<std::vector<uint8_t>> resources;
    uint64_t at = 0;
    // Each record is a 4-byte length followed by data padded to a multiple of 4. For example,
    // length 5 at position 0 puts the data in bytes 4 to 8, and the next record starts at 4 + 8 =
    // 12.
    while (section.size() - at >= 4) {
        const uint64_t length = loadLE32(section.data() + at);
        at += 4;
        // A zero length is padding: only its 4 length bytes are consumed.
        if (length == 0)
            continue;
        // A length past the end stops splitting, and records already taken are kept.
        if (length > section.size() - at)
            break;
        resources.emplace_back(section.begin() + ptrdiff_t(at), section.begin() + ptrdiff_t(at + length));
        at += (length + 3) / 4 * 4;
        // When the final record's padding is missing, at passes the end. Stopping here keeps
        // section.size() - at from wrapping.
        if (at > section.size())
            break;
    }
    return resources;
}

std::optional<PhotoshopFilterEntry> readPipl(std::span<const uint8_t> resource, const std::string& filePath)
{
    // Properties from any other vendor are skipped.
    constexpr uint32_t kVendor = fourCharCode("8BIM");
    constexpr uint64_t kPropertyHeader = 16;
    // Bytes 6 to 9 hold the property count, and the first property header starts at byte 10.
    if (resource.size() < 10)
        return std::nullopt;
    PhotoshopFilterEntry entry;
    entry.filePath = filePath;
    bool isFilter = false;
    const uint32_t count = loadLE32(resource.data() + 6);
    uint64_t at = 10;
    for (uint32_t i = 0; i < count; ++i) {
        // Each property takes at least its header, so a lying count ends with the bytes.
        if (resource.size() - at < kPropertyHeader)
            return std::nullopt;
        const uint8_t* p = resource.data() + at;
        const uint32_t vendor = loadLE32(p);
        const uint32_t key = loadLE32(p + 4);
        // Each property header is 16 bytes: vendor at 0, key at 4 and data length at 12.
        const uint64_t length = loadLE32(p + 12);
        at += kPropertyHeader;
        if (length > resource.size() - at)
            return std::nullopt;
        const std::span<const uint8_t> data = resource.subspan(size_t(at), size_t(length));
        // The padding of the last property may be missing.
        at = std::min<uint64_t>(at + (length + 3) / 4 * 4, resource.size());
        // The vendor is checked only after at has advanced, so skipped properties still consume
        // their bytes.
        if (vendor != kVendor)
            continue;
        auto needs = [&](uint64_t bytes) { return data.size() >= bytes; };
        auto word = [&] { return loadLE32(data.data()); };
        // A value too short for a checked key refuses the whole resource. A repeated key
        // overwrites the earlier value.
        switch (key) {
        case fourCharCode("kind"):
            if (!needs(4) || word() != fourCharCode("8BFM"))
                return std::nullopt;
            isFilter = true;
            break;
        case fourCharCode("host"):
            if (!needs(4))
                return std::nullopt;
            // The host must be the vendor code, four blanks or PNIX.
            if (word() != kVendor && word() != fourCharCode("    ") && word() != fourCharCode("PNIX"))
                return std::nullopt;
            break;
        case fourCharCode("vers"):
            // A version above 262144, which the header describes as 4.0, refuses the resource.
            if (!needs(4) || word() > 262144)
                return std::nullopt;
            entry.version = int32_t(word());
            break;
        case fourCharCode("wx86"):
            entry.entryPoint = zeroTerminatedText(data);
            break;
        case fourCharCode("catg"):
        case fourCharCode("name"):
        case fourCharCode("prog"): {
            // For counted text, the first byte is the length and must fit in the rest. An empty
            // property is refused.
            if (!needs(1) || data[0] > data.size() - 1)
                return std::nullopt;
            std::string text = countedText(data);
            (key == fourCharCode("catg")          ? entry.category
                    : key == fourCharCode("name") ? entry.name
                                                  : entry.progressText)
                = std::move(text);
            break;
        }
        case fourCharCode("zcat"):
            entry.category = zeroTerminatedText(data);
            break;
        case fourCharCode("znam"):
            entry.name = zeroTerminatedText(data);
            break;
        case fourCharCode("zpro"):
            entry.progressText = zeroTerminatedText(data);
            break;
        case fourCharCode("mode"):
            if (!needs(4))
                return std::nullopt;
            entry.supportedModes = int32_t(word());
            break;
        case fourCharCode("prty"):
            if (!needs(2))
                return std::nullopt;
            // Only the low 16 bits are kept, so a 4-byte value 0x12345 gives 0x2345.
            entry.priority = loadLE16(data.data());
            break;
        case fourCharCode("fici"):
            if (!needs(28))
                return std::nullopt;
            // The seven 4-byte cases are copied in order, and any data beyond 28 bytes is ignored.
            for (size_t c = 0; c < 7; ++c)
                std::memcpy(entry.caseInfo[c].data(), data.data() + 4 * c, 4);
            break;
        default:
            break;
        }
    }
    // Only the final state counts, so the properties may come in any order as long as a filter
    // kind, a name and an entry point were seen.
    if (!isFilter || entry.name.empty() || entry.entryPoint.empty())
        return std::nullopt;
    if (entry.category.empty())
        entry.category = std::string(loadString(61282));
    return entry;
}

} // namespace pnix
