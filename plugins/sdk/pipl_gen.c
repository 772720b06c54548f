/* pipl_gen: turns readable filter descriptions into a C source that places them in the ELF
 * section .pnix_pipl, where PNix's search finds them without loading the library.
 *
 *   pipl_gen DESCRIPTION.pipl OUTPUT.c
 *
 * A description holds one or more blocks; each line is a key and its value:
 *
 *   filter                      starts a block (kind 8BFM, host 8BIM and version 4.0 preset)
 *   name Sharpen More           the menu text
 *   category Sharpen            the submenu (without one the filter goes under "その他")
 *   entry PluginMain            the exported entry function
 *   modes RGB Grayscale         modes by name: Bitmap Grayscale Indexed RGB CMYK HSL HSB
 *                               Multichannel Duotone Lab
 *   priority 3                  orders filters of the same name
 *   progress Sharpening         the status text while it runs
 *   host PNIX                   a four-character host code
 *   kind 8BFM                   a four-character kind code
 *   version 262144              the interface version as 16.16
 *   case N IN OUT F1 F2         filter case N (1..7): input, output handling and two flag bytes
 *   omit KEY                    leaves out a preset property (kind, host or version)
 *   end                         ends the block
 *
 * Blank lines and lines starting with # are skipped. Texts are UTF-8. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_RESOURCE 4096

static unsigned char resource[MAX_RESOURCE];
static size_t used;
static uint32_t properties;
static FILE* out;
static unsigned char* section;
static size_t sectionSize, sectionCapacity;

static void appendOut(unsigned char byte)
{
    if (sectionSize == sectionCapacity) {
        sectionCapacity = sectionCapacity ? 2 * sectionCapacity : 4096;
        section = realloc(section, sectionCapacity);
        if (!section) {
            fprintf(stderr, "pipl_gen: out of memory\n");
            exit(1);
        }
    }
    section[sectionSize++] = byte;
}

static void fail(const char* what, int line)
{
    fprintf(stderr, "pipl_gen: line %d: %s\n", line, what);
    exit(1);
}

static void put32(uint32_t v, int line)
{
    if (used + 4 > MAX_RESOURCE)
        fail("description too long", line);
    for (int i = 0; i < 4; ++i)
        resource[used++] = (unsigned char)(v >> (8 * i));
}

static uint32_t code(const char* text, int line)
{
    if (strlen(text) != 4)
        fail("a code has four characters", line);
    return (uint32_t)(unsigned char)text[0] << 24 | (uint32_t)(unsigned char)text[1] << 16
        | (uint32_t)(unsigned char)text[2] << 8 | (uint32_t)(unsigned char)text[3];
}

static void property(const char* key, const void* data, size_t n, int line)
{
    put32(code("8BIM", line), line);
    put32(code(key, line), line);
    put32(0, line);
    put32((uint32_t)n, line);
    if (used + n + 3 > MAX_RESOURCE)
        fail("description too long", line);
    memcpy(resource + used, data, n);
    used += n;
    /* The data is padded to a multiple of 4 (counted from the first property). */
    while ((used - 10) % 4)
        resource[used++] = 0;
    ++properties;
}

static void word(const char* key, uint32_t v, int line)
{
    unsigned char b[4] = { (unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24) };
    property(key, b, 4, line);
}

static void counted(const char* key, const char* text, int line)
{
    unsigned char b[256];
    size_t n = strlen(text);
    if (n > 255)
        fail("a text has at most 255 bytes", line);
    b[0] = (unsigned char)n;
    memcpy(b + 1, text, n);
    property(key, b, n + 1, line);
}

static const char* modeNames[] = { "Bitmap", "Grayscale", "Indexed", "RGB", "CMYK", "HSL", "HSB", "Multichannel",
    "Duotone", "Lab" };

static uint32_t modes(char* list, int line)
{
    uint32_t bits = 0;
    for (char* name = strtok(list, " \t"); name; name = strtok(NULL, " \t")) {
        int m = -1;
        for (int i = 0; i < 10; ++i) {
            if (strcmp(name, modeNames[i]) == 0)
                m = i;
        }
        if (m < 0)
            fail("unknown mode", line);
        bits |= m < 8 ? 1u << (7 - m) : 1u << (23 - m);
    }
    return bits;
}

struct Block {
    int open;
    int kind, host, version;
    uint32_t kindCode, hostCode, versionValue;
    unsigned char cases[28];
    int hasCases;
};

static void begin(struct Block* b)
{
    memset(b, 0, sizeof *b);
    b->open = 1;
    b->kind = b->host = b->version = 1;
    b->kindCode = code("8BFM", 0);
    b->hostCode = code("8BIM", 0);
    b->versionValue = 262144;
    for (int c = 0; c < 7; ++c) {
        b->cases[4 * c] = 1;
        b->cases[4 * c + 1] = 1;
    }
    used = 0;
    properties = 0;
    memset(resource, 0, 10);
    resource[0] = 1; /* the resource header is not examined */
    used = 10;
}

static void finish(struct Block* b, int line)
{
    if (b->kind)
        word("kind", b->kindCode, line);
    if (b->host)
        word("host", b->hostCode, line);
    if (b->version)
        word("vers", b->versionValue, line);
    if (b->hasCases)
        property("fici", b->cases, 28, line);
    for (int i = 0; i < 4; ++i)
        resource[6 + i] = (unsigned char)(properties >> (8 * i));
    /* All records go into one array, so that they keep their order in the section. */
    uint32_t length = (uint32_t)used;
    for (int i = 0; i < 4; ++i)
        appendOut((unsigned char)(length >> (8 * i)));
    for (size_t i = 0; i < (used + 3) / 4 * 4; ++i)
        appendOut(i < used ? resource[i] : 0);
    b->open = 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: pipl_gen DESCRIPTION OUTPUT.c\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "r");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    out = fopen(argv[2], "w");
    if (!out) {
        perror(argv[2]);
        return 1;
    }
    fprintf(out, "/* Made by pipl_gen from %s. */\n", argv[1]);
    struct Block block;
    memset(&block, 0, sizeof block);
    char text[1024];
    int line = 0;
    while (fgets(text, sizeof text, in)) {
        ++line;
        text[strcspn(text, "\r\n")] = 0;
        char* key = text + strspn(text, " \t");
        if (*key == 0 || *key == '#')
            continue;
        char* value = key + strcspn(key, " \t");
        if (*value)
            *value++ = 0;
        value += strspn(value, " \t");
        if (strcmp(key, "filter") == 0) {
            if (block.open)
                fail("filter inside a filter", line);
            begin(&block);
            continue;
        }
        if (!block.open)
            fail("expected filter", line);
        if (strcmp(key, "end") == 0)
            finish(&block, line);
        else if (strcmp(key, "name") == 0)
            counted("name", value, line);
        else if (strcmp(key, "category") == 0)
            counted("catg", value, line);
        else if (strcmp(key, "progress") == 0)
            counted("prog", value, line);
        else if (strcmp(key, "entry") == 0)
            property("wx86", value, strlen(value) + 1, line);
        else if (strcmp(key, "modes") == 0)
            word("mode", modes(value, line), line);
        else if (strcmp(key, "priority") == 0)
            word("prty", (uint32_t)strtoul(value, NULL, 0) & 0xFFFF, line);
        else if (strcmp(key, "host") == 0)
            block.hostCode = code(value, line);
        else if (strcmp(key, "kind") == 0)
            block.kindCode = code(value, line);
        else if (strcmp(key, "version") == 0)
            block.versionValue = (uint32_t)strtoul(value, NULL, 0);
        else if (strcmp(key, "case") == 0) {
            unsigned n, a, b, c, d;
            if (sscanf(value, "%u %u %u %u %u", &n, &a, &b, &c, &d) != 5 || n < 1 || n > 7)
                fail("case N IN OUT F1 F2", line);
            unsigned char* p = block.cases + 4 * (n - 1);
            p[0] = (unsigned char)a;
            p[1] = (unsigned char)b;
            p[2] = (unsigned char)c;
            p[3] = (unsigned char)d;
            block.hasCases = 1;
        } else if (strcmp(key, "omit") == 0) {
            if (strcmp(value, "kind") == 0)
                block.kind = 0;
            else if (strcmp(value, "host") == 0)
                block.host = 0;
            else if (strcmp(value, "version") == 0)
                block.version = 0;
            else
                fail("omit kind, host or version", line);
        } else
            fail("unknown key", line);
    }
    if (block.open)
        fail("missing end", line);
    fclose(in);
    if (sectionSize > 0) {
        fprintf(out, "__attribute__((used, retain, section(\".pnix_pipl\"), aligned(4)))\n");
        fprintf(out, "static const unsigned char pnix_pipl[] = {");
        for (size_t i = 0; i < sectionSize; ++i)
            fprintf(out, "%s%u,", i % 16 == 0 ? "\n    " : " ", section[i]);
        fprintf(out, "\n};\n");
    }
    if (fclose(out) != 0) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
