/*
 * Builds plug-in test inputs in memory. Pipl appends PIPL properties as four 32-bit little-endian
 * words (vendor, key, zero, data length) followed by the data padded to 4 bytes, and bytes() puts
 * a 10-byte header carrying the property count in front. piplSection wraps finished resources in
 * length-prefixed, 4-aligned records. makeElf lays out a minimal 64-bit little-endian ELF shared
 * object: header, string table, dynamic symbols and optional PIPL data, each aligned to 8, then
 * the section header table. elfSectionField locates section header fields in the result.
 */
#pragma once
// Test fixtures for plug-in files: PIPL resources property by property, and small ELF shared
// objects with a chosen machine, `.pnix_pipl` section and dynamic symbols.
#include "core/byte_io.h"
#include "plugins/plugin_file.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pnix::test {

struct Pipl {
    // Property records only, without the 10-byte header; its size is always a multiple of 4.
    std::vector<uint8_t> props;
    // Properties appended so far; bytes() writes it into the header.
    uint32_t count = 0;

    // Padding is counted from the first property, not from the 10-byte header. For example,
    // counted("name", "Blur") makes 16 header bytes plus 5 data bytes, which is padded to 24. The
    // length word holds the unpadded 5.
    Pipl& raw(const char (&key)[5], std::vector<uint8_t> data, const char (&vendor)[5] = "8BIM")
    {
        put(fourCharCode(vendor));
        put(fourCharCode(key));
        put(0);
        put(uint32_t(data.size()));
        props.insert(props.end(), data.begin(), data.end());
        while (props.size() % 4)
            props.push_back(0);
        ++count;
        return *this;
    }
    Pipl& word(const char (&key)[5], uint32_t v)
    {
        // Stores v least significant byte first.
        return raw(key, { uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) });
    }
    Pipl& code(const char (&key)[5], const char (&value)[5]) { return word(key, fourCharCode(value)); }
    Pipl& counted(const char (&key)[5], const std::string& text)
    {
        // The length byte is the size cut to 8 bits, so text is expected to fit in 255 bytes.
        std::vector<uint8_t> d { uint8_t(text.size()) };
        d.insert(d.end(), text.begin(), text.end());
        return raw(key, d);
    }
    Pipl& zero(const char (&key)[5], const std::string& text)
    {
        // Zero-terminated text; the terminator is counted in the data length.
        std::vector<uint8_t> d(text.begin(), text.end());
        d.push_back(0);
        return raw(key, d);
    }
    // A usable filter: kind, name, entry point.
    static Pipl filter(const std::string& name = "Blur", const std::string& category = "Cat")
    {
        Pipl p;
        p.code("kind", "8BFM").counted("name", name).zero("wx86", "Main");
        // An empty category leaves out the catg property entirely.
        if (!category.empty())
            p.counted("catg", category);
        return p;
    }
    std::vector<uint8_t> bytes() const { return bytesWithCount(count); }
    // n may differ from the real number of properties. The header is all zero apart from the
    // little-endian count at bytes 6..9.
    std::vector<uint8_t> bytesWithCount(uint32_t n) const
    {
        std::vector<uint8_t> out(10, 0);
        storeLE32(out.data() + 6, n);
        out.insert(out.end(), props.begin(), props.end());
        return out;
    }

private:
    void put(uint32_t v)
    {
        uint8_t b[4];
        storeLE32(b, v);
        props.insert(props.end(), b, b + 4);
    }
};

// A `.pnix_pipl` section of the given resources (each with its length and padding).
inline std::vector<uint8_t> piplSection(const std::vector<std::vector<uint8_t>>& resources)
{
    // Each record is a 4-byte little-endian length (the resource size, without padding) followed
    // by the resource, padded to 4 from the start of the section. A 21-byte resource takes 4 + 21
    // = 25 bytes, padded to 28.
    std::vector<uint8_t> out;
    for (const auto& r : resources) {
        uint8_t b[4];
        storeLE32(b, uint32_t(r.size()));
        out.insert(out.end(), b, b + 4);
        out.insert(out.end(), r.begin(), r.end());
        while (out.size() % 4)
            out.push_back(0);
    }
    return out;
}

struct ElfSymbol {
    std::string name;
    // Defined symbols get section index 5 and undefined ones get 0.
    bool defined = true;
};

struct ElfLayout {
    uint16_t machine = kPluginMachine;
    // Only decides whether a fifth section header describes pipl. The pipl bytes are appended to
    // the file either way.
    bool withPipl = false;
    std::vector<uint8_t> pipl;
    std::vector<ElfSymbol> symbols;
};

// Section headers: 0 null, 1 .shstrtab, 2 .dynsym, 3 .dynstr, 4 .pnix_pipl (when asked).
inline constexpr size_t kElfSectionTable = 64; // offset of e_shoff in bytes 40..47
inline std::vector<uint8_t> makeElf(const ElfLayout& layout)
{
    // The 64-byte ELF header, filled in by fields below.
    std::vector<uint8_t> f(64, 0);
    auto put16 = [&](size_t at, uint16_t v) { storeLE16(f.data() + at, v); };
    auto put32 = [&](size_t at, uint32_t v) { storeLE32(f.data() + at, v); };
    auto put64 = [&](size_t at, uint64_t v) {
        put32(at, uint32_t(v));
        put32(at + 4, uint32_t(v >> 32));
    };
    // Magic, class 64-bit (2), little-endian data (1), version 1.
    std::memcpy(f.data(),
        "\x7F"
        "ELF\x02\x01\x01",
        7);
    // e_type 3 is a shared object; e_version is 1.
    put16(16, 3);
    put16(18, layout.machine);
    put32(20, 1);
    // Aligns the file to 8 before each block and returns the block's file offset.
    auto append = [&](const std::vector<uint8_t>& d) {
        while (f.size() % 8)
            f.push_back(0);
        const uint64_t at = f.size();
        f.insert(f.end(), d.begin(), d.end());
        return at;
    };
    // The length is given because the text contains zeros. Names start at offsets 1, 11, 19 and
    // 27, which the section() calls below use as sh_name.
    const std::string names = std::string("\0.shstrtab\0.dynsym\0.dynstr\0.pnix_pipl\0", 39);
    // Index 0 of each table is the null entry: an empty string and a zeroed 24-byte symbol.
    std::vector<uint8_t> dynstr(1, 0), dynsym(24, 0);
    for (const ElfSymbol& s : layout.symbols) {
        std::vector<uint8_t> sym(24, 0);
        // st_name is the offset of the name in dynstr. st_shndx is at byte 6 of the 24-byte
        // Elf64_Sym.
        storeLE32(sym.data(), uint32_t(dynstr.size()));
        sym[4] = 0x12; // global function
        storeLE16(sym.data() + 6, s.defined ? 5 : 0);
        dynsym.insert(dynsym.end(), sym.begin(), sym.end());
        dynstr.insert(dynstr.end(), s.name.begin(), s.name.end());
        dynstr.push_back(0);
    }
    const uint64_t namesAt = append(std::vector<uint8_t>(names.begin(), names.end()));
    const uint64_t symAt = append(dynsym);
    const uint64_t strAt = append(dynstr);
    const uint64_t piplAt = append(layout.pipl);
    const uint16_t count = layout.withPipl ? 5 : 4;
    while (f.size() % 8)
        f.push_back(0);
    // The header table follows the data, 8-aligned; entry 0 stays all zero as the null section.
    const uint64_t table = f.size();
    f.resize(f.size() + 64 * count, 0);
    // Writes sh_name, sh_type, sh_offset, sh_size and sh_link at their Elf64_Shdr offsets; every
    // other field stays zero.
    auto section = [&](int i, uint32_t name, uint32_t type, uint64_t offset, uint64_t size, uint32_t link) {
        const size_t at = size_t(table) + 64 * size_t(i);
        put32(at, name);
        put32(at + 4, type);
        put64(at + 24, offset);
        put64(at + 32, size);
        put32(at + 40, link);
    };
    // Types: 3 string table, 11 dynamic symbols (linked to section 3 for names), 1 program data.
    section(1, 1, 3, namesAt, names.size(), 0);
    section(2, 11, 11, symAt, dynsym.size(), 3);
    section(3, 19, 3, strAt, dynstr.size(), 0);
    if (layout.withPipl)
        section(4, 27, 1, piplAt, layout.pipl.size(), 0);
    // e_shoff, e_ehsize 64, e_shentsize 64, e_shnum, and e_shstrndx 1 pointing at .shstrtab.
    put64(40, table);
    put16(52, 64);
    put16(58, 64);
    put16(60, count);
    put16(62, 1);
    return f;
}

// The offset of section header i's field at `field` (24 offset, 32 size, 40 link) in makeElf's file.
inline size_t elfSectionField(const std::vector<uint8_t>& file, int i, size_t field)
{
    // Reads only the low 32 bits of e_shoff. With the table at 200, i = 2 and field 32 give 200 +
    // 128 + 32 = 360.
    return size_t(loadLE32(file.data() + 40)) + 64 * size_t(i) + field;
}

} // namespace pnix::test
