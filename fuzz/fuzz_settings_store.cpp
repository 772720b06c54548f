// libFuzzer target: the settings store's reader, its operations and its writer, checked against
// a plain model (a map of lower-cased section path to values).
//
// Input: a settings file text up to the first NUL byte, then operations, each a code byte
// followed by its operands:
//   section  one byte s: 0xff, then a length byte and that many raw bytes; otherwise 1 + s % 3
//            words, each a byte indexing kWords (which holds an empty word, making the path
//            invalid, and names that sort between a parent and its children)
//   name     one byte n: 0xff, then a length byte and raw bytes; otherwise kNames[n % size]
//   value    int: four bytes, little-endian; text and bytes: a length byte, then raw bytes
// Codes (byte % 12): 0 setInt, 1 setText, 2 setBytes (section, name, value), 3 createSection,
// 4 deleteValue (section, name), 5 deleteSection, 6 sectionExists, 7 get (section, name),
// 8 merge (two length bytes, little-endian, then a second file text), 9 save (in memory: the
// changes stop being pending), 10 deleteApplicationTree, 11 sectionNames (section, or the
// byte 0xfe for the top level).
#include "platform/settings_store.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace pnix;

namespace {

const std::string_view kWords[] = { "Settings", "settings", "Tool", "TOOL", "Tool 2", "Tool!", "Tool2", "Pen",
    "a", "A", "", "x]y", "[b", "名前" };
const std::string_view kNames[] = { "", "x", "X", "Name", "name", "a=b", " p ", "[h", ";c", "#c", "\"q\"",
    "b\\s", "line\nbreak", "\xEF\xBB\xBFx", "名前" };

class Input {
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool empty() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::string raw(size_t count)
    {
        count = std::min(count, m_size - std::min(m_pos, m_size));
        std::string out(reinterpret_cast<const char*>(m_data + m_pos), count);
        m_pos += count;
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The store's rule for section paths, written again: non-empty words between single
// backslashes, no control characters.
bool validSection(std::string_view path)
{
    if (path.empty())
        return false;
    size_t wordLength = 0;
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return false;
        if (c == '\\') {
            if (wordLength == 0)
                return false;
            wordLength = 0;
        } else {
            ++wordLength;
        }
    }
    return wordLength > 0;
}

bool isBelowOrAt(const std::string& path, const std::string& parent)
{
    return path == parent
        || (path.size() > parent.size() && path.compare(0, parent.size(), parent) == 0
            && path[parent.size()] == '\\');
}

struct Named {
    std::string name; // as first written
    SettingsValue value;
    bool operator==(const Named&) const = default;
};
struct ModelSection {
    std::string name;
    std::map<std::string, Named> values; // by lower-cased name
    bool operator==(const ModelSection&) const = default;
};
using Model = std::map<std::string, ModelSection>; // by lower-cased path

struct Op {
    int code;
    std::string section;
    std::string name;
    SettingsValue value;
};

ModelSection& obtain(Model& model, const std::string& section)
{
    auto [it, added] = model.try_emplace(lowered(section));
    if (added)
        it->second.name = section;
    return it->second;
}

// Applies a change that the store accepted (its section is valid).
void applyOp(Model& model, const Op& op)
{
    switch (op.code) {
    case 0:
    case 1:
    case 2: {
        auto [it, added] = obtain(model, op.section).values.try_emplace(lowered(op.name));
        if (added)
            it->second.name = op.name;
        it->second.value = op.value;
        break;
    }
    case 3:
        obtain(model, op.section);
        break;
    case 4:
        if (auto it = model.find(lowered(op.section)); it != model.end())
            it->second.values.erase(lowered(op.name));
        break;
    case 5: {
        const std::string path = lowered(op.section);
        std::erase_if(model, [&](const auto& entry) { return isBelowOrAt(entry.first, path); });
        break;
    }
    }
}

bool exists(const Model& model, std::string_view section)
{
    if (!validSection(section))
        return false;
    const std::string path = lowered(section);
    for (const auto& entry : model)
        if (isBelowOrAt(entry.first, path))
            return true;
    return false;
}

Model snapshot(const SettingsStore& store)
{
    Model model;
    for (const std::string& path : store.sectionPaths()) {
        auto [it, added] = model.try_emplace(lowered(path));
        if (!added)
            std::abort(); // two sections of one name
        it->second.name = path;
        for (const std::string& name : store.valueNames(path)) {
            std::optional<SettingsValue> value = store.get(path, name);
            if (!value || !it->second.values.try_emplace(lowered(name), Named { name, *value }).second)
                std::abort();
        }
    }
    return model;
}

// The written text reads back to the same contents and is written again unchanged.
void checkRoundTrip(const SettingsStore& store)
{
    const std::string text = store.serialize();
    SettingsStore again;
    again.loadText(text);
    if (snapshot(again) != snapshot(store) || again.serialize() != text)
        std::abort();
}

std::string readSection(Input& in, uint8_t s)
{
    if (s == 0xff)
        return in.raw(in.byte() % 16);
    std::string path;
    for (int i = 0, words = 1 + s % 3; i < words; ++i) {
        if (i)
            path += '\\';
        path += kWords[in.byte() % std::size(kWords)];
    }
    return path;
}

std::string readName(Input& in)
{
    uint8_t n = in.byte();
    if (n == 0xff)
        return in.raw(in.byte() % 16);
    return std::string(kNames[n % std::size(kNames)]);
}

SettingsValue readValue(Input& in, int code)
{
    if (code == 0) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(in.byte()) << (8 * i);
        return int32_t(v);
    }
    std::string raw = in.raw(in.byte() % 24);
    if (code == 1)
        return raw;
    return SettingsBytes(raw.begin(), raw.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    size_t split = std::string_view(text, size).find('\0');
    if (split == std::string_view::npos)
        split = size;
    SettingsStore store;
    store.loadText(std::string_view(text, split));
    Model model = snapshot(store);
    checkRoundTrip(store);
    std::vector<Op> pending; // what the store would replay on a merge

    Input in(data + std::min(split + 1, size), size - std::min(split + 1, size));
    for (int count = 0; !in.empty() && count < 256; ++count) {
        Op op;
        op.code = in.byte() % 12;
        switch (op.code) {
        case 0:
        case 1:
        case 2:
        case 3: {
            op.section = readSection(in, in.byte());
            bool valid = validSection(op.section);
            bool accepted;
            if (op.code == 3) {
                accepted = store.createSection(op.section);
            } else {
                op.name = readName(in);
                op.value = readValue(in, op.code);
                accepted = store.set(op.section, op.name, op.value);
            }
            if (accepted != valid)
                std::abort();
            if (valid) {
                applyOp(model, op);
                pending.push_back(op);
            }
            break;
        }
        case 4: {
            op.section = readSection(in, in.byte());
            op.name = readName(in);
            auto it = model.find(lowered(op.section));
            bool had = validSection(op.section) && it != model.end()
                && it->second.values.count(lowered(op.name)) != 0;
            if (store.deleteValue(op.section, op.name) != had)
                std::abort();
            if (validSection(op.section)) {
                applyOp(model, op);
                pending.push_back(op);
            }
            break;
        }
        case 5: {
            op.section = readSection(in, in.byte());
            if (store.deleteSection(op.section) != exists(model, op.section))
                std::abort();
            if (validSection(op.section)) {
                applyOp(model, op);
                pending.push_back(op);
            }
            if (store.sectionExists(op.section))
                std::abort();
            break;
        }
        case 6: {
            op.section = readSection(in, in.byte());
            if (store.sectionExists(op.section) != exists(model, op.section))
                std::abort();
            break;
        }
        case 7: {
            op.section = readSection(in, in.byte());
            op.name = readName(in);
            std::optional<SettingsValue> expected;
            if (auto it = model.find(lowered(op.section)); it != model.end() && validSection(op.section)) {
                if (auto v = it->second.values.find(lowered(op.name)); v != it->second.values.end())
                    expected = v->second.value;
            }
            if (store.get(op.section, op.name) != expected)
                std::abort();
            break;
        }
        case 8: {
            // What another instance saved meanwhile, with this store's changes replayed on it.
            size_t length = in.byte();
            length |= size_t(in.byte()) << 8;
            const std::string other = in.raw(length);
            store.loadText(other);
            SettingsStore fresh;
            fresh.loadText(other);
            model = snapshot(fresh);
            for (const Op& change : pending)
                applyOp(model, change);
            if (snapshot(store) != model)
                std::abort();
            break;
        }
        case 9:
            if (!store.save())
                std::abort();
            pending.clear();
            break;
        case 10:
            if (!store.deleteApplicationTree() || !store.sectionPaths().empty())
                std::abort();
            model.clear();
            pending.clear();
            break;
        case 11: {
            const uint8_t first = in.byte();
            const std::string parent = first == 0xfe ? std::string() : readSection(in, first);
            std::set<std::string> expected;
            if (parent.empty() || validSection(parent)) {
                const std::string prefix = parent.empty() ? std::string() : lowered(parent) + '\\';
                for (const auto& entry : model) {
                    if (entry.first.size() <= prefix.size()
                        || entry.first.compare(0, prefix.size(), prefix) != 0)
                        continue;
                    std::string_view rest = std::string_view(entry.first).substr(prefix.size());
                    expected.insert(std::string(rest.substr(0, rest.find('\\'))));
                }
            }
            std::set<std::string> got;
            for (const std::string& name : store.sectionNames(parent))
                if (!got.insert(lowered(name)).second)
                    std::abort(); // a name listed twice
            if (got != expected)
                std::abort();
            break;
        }
        }
    }
    if (snapshot(store) != model)
        std::abort();
    checkRoundTrip(store);
    return 0;
}
