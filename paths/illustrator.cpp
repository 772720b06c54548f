/*
 * Turns a path set into Illustrator 1.1-style PostScript text and reads such text back into a path
 * set. Writer emits a fixed prolog and then the sub-paths and groups of each level, bracketing
 * groups with u and U. It scales points by the image size and flips y, then appends a trailer.
 * Reader ignores everything before %%EndSetup except the bounding box height. After that it parses
 * each line as up to six numbers followed by an operator, building sub-paths on a stack of open
 * groups under limits on line length, item count and group depth. readIllustrator appends what was
 * read only when the whole text is accepted.
 */
#include "paths/illustrator.h"

#include "core/file_io.h"
#include "platform/report.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <system_error>
#include <vector>

namespace pnix {
namespace {

// --- writing ----------------------------------------------------------------------------------

// printf's "%f": fixed notation, six decimals, whatever the locale. Values are limited to what
// the reader accepts, so the text never holds "inf" or hundreds of digits.
void appendNumber(std::string& out, double value)
{
    value = std::clamp(value, -kMaxIllustratorNumber, kMaxIllustratorNumber);
    char buffer[32];
    std::to_chars_result r
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    out.append(buffer, r.ptr);
}

void appendInt(std::string& out, int value)
{
    // The longest int, "-2147483648", is 11 characters, so 16 always suffices.
    char buffer[16];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

class Writer {
public:
    Writer(int width, int height)
        : m_width(width)
        , m_height(height)
    {
    }

    void prolog()
    {
        // Lines end in a bare '\r'; the reader splits on either '\r' or '\n'.
        m_text += "%!PS-Adobe-2.0\r"
                  "%%Creator: Written by Pnix.It`s unreliable writer.\r"
                  "%%DocumentProcSets: Adobe_Illustrator_1.1 0 0\r"
                  "%%ColorUsage: Black&White\r";
        // The same box, 0 0 width height, is written three times; the reader takes the fourth
        // number of %%BoundingBox as the height for flipping y.
        box("%%BoundingBox: ");
        box("%%HiResBoundingBox: ");
        box("%AI3_Cropmarks: ");
        m_text += "%%DocumentPreview: None\r"
                  "%%EndComments\r"
                  "%%BeginProlog\r"
                  "%%EndProlog\r"
                  "%%BeginSetup\r"
                  "Adobe_Illustrator_1.1 begin\r"
                  "n\r"
                  "%%EndSetup\r"
                  "0.0 0.0 0.0 1.0 k\r"
                  "0 i 0 J 0 j 1 w 4 M []0 d\r"
                  "%%Note:\r";
    }

    void trailer() { m_text += "%%Trailer\r%%EOF\r"; }

    // A level's sub-paths are written before its groups. Once a group is chosen, all of its
    // contents are written regardless of selection, while unselected groups are skipped whole when
    // selectedOnly is set.
    void level(const PathSet& set, bool selectedOnly)
    {
        for (const SubPath& sub : set.subPaths)
            if (!selectedOnly || sub.selected)
                subPath(sub);
        for (const PathGroup& group : set.groups) {
            if (selectedOnly && !group.selected)
                continue;
            m_text += "u\r";
            level(group, false);
            m_text += "U\r";
        }
    }

    // Moves the text out, so it is meant to be called once, after trailer().
    std::string take() { return std::move(m_text); }

private:
    void box(const char* name)
    {
        m_text += name;
        m_text += "0 0 ";
        appendInt(m_text, m_width);
        m_text += ' ';
        appendInt(m_text, m_height);
        m_text += '\r';
    }

    void point(PointD p)
    {
        // Path coordinates are fractions of the image, and y runs down while PostScript's runs up:
        // with width 100 and height 50, (0.25, 0.2) becomes "25.000000 40.000000 ".
        appendNumber(m_text, m_width * p.x);
        m_text += ' ';
        appendNumber(m_text, m_height * (1 - p.y));
        m_text += ' ';
    }

    void op(char c)
    {
        m_text += c;
        m_text += '\r';
    }

    void subPath(const SubPath& sub)
    {
        if (sub.points.empty())
            return;
        point(sub.points[0].anchor);
        op('m');
        // The wrap-around index lets the segment with the last index end at the first point.
        for (int i = 0; i < sub.segmentCount(); ++i) {
            const PathPoint& p = sub.points[size_t(i)];
            const PathPoint& q = sub.points[(size_t(i) + 1) % sub.points.size()];
            bool out = p.control1InEffect(), in = q.control2InEffect();
            bool independent = q.handleState == HANDLE_CUSP;
            if (out)
                point(p.control1);
            if (in)
                point(q.control2);
            point(q.anchor);
            // Both handles give C when the end point is a cusp and c otherwise, only the outgoing
            // handle gives Y, only the incoming one gives V or v, and neither gives l.
            op(out && in ? (independent ? 'C' : 'c') : out ? 'Y' : in ? (independent ? 'V' : 'v') : 'l');
        }
        // On reading, 'n' closes the sub-path while 'N' falls through to segment's default and is
        // ignored, leaving it open.
        op(sub.closed ? 'n' : 'N');
    }

    int m_width, m_height;
    std::string m_text;
};

// --- reading ----------------------------------------------------------------------------------

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool startsNumber(char c)
{
    return (c >= '0' && c <= '9') || c == '-';
}

// Parses a number at the start of `text`; false when it is malformed or not finite.
bool parseNumber(std::string_view text, double& value, size_t& used)
{
    // startsNumber only admits a digit or '-', but from_chars can still read "-inf" or "-nan"; the
    // finiteness test rejects those.
    std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || !std::isfinite(value))
        return false;
    used = size_t(r.ptr - text.data());
    return true;
}

// Clamps, then truncates towards zero: never converts an out-of-range double.
int64_t wholeNumber(double value)
{
    value = std::clamp(value, -kMaxIllustratorNumber, kMaxIllustratorNumber);
    // Truncation drops fractions towards zero: −2.7 becomes −2 and 2.7 becomes 2.
    return int64_t(std::trunc(value));
}

bool startsWith(std::string_view line, std::string_view prefix)
{
    return line.substr(0, prefix.size()) == prefix;
}

class Reader {
public:
    Reader(int width, int height)
        : m_frame { 0, 0, double(width), double(height) }
        , m_boxHeight(height)
    {
        m_levels.push_back(&m_found);
    }

    // False when the text is refused.
    bool read(std::string_view text)
    {
        // A "\r\n" pair yields an empty line between the two, which pathLine ignores because it
        // holds no operator.
        bool inPaths = false;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find_first_of("\r\n", pos);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            pos = end + 1;
            // An overlong line is skipped, not refused, so the rest of the text is still read.
            if (line.size() > kMaxIllustratorLine)
                continue;
            if (!inPaths) {
                if (startsWith(line, "%%BoundingBox:"))
                    boundingBox(line.substr(14));
                else if (startsWith(line, "%%EndSetup"))
                    inPaths = true;
                continue;
            }
            Outcome outcome = pathLine(line);
            if (outcome == Outcome::Stop)
                break;
            if (outcome == Outcome::Refuse)
                return false;
        }
        return true;
    }

    PathSet& found() { return m_found; }

private:
    enum class Outcome { Next, Stop, Refuse };

    // "%%BoundingBox: x0 y0 x1 y1": the fourth number is the height used to flip y.
    void boundingBox(std::string_view rest)
    {
        double numbers[4];
        for (int i = 0; i < 4; ++i) {
            while (!rest.empty() && isBlank(rest.front()))
                rest.remove_prefix(1);
            size_t used = 0;
            if (rest.empty() || !startsNumber(rest.front()) || !parseNumber(rest, numbers[i], used))
                return; // "(atend)" or damage: keep the image height
            rest.remove_prefix(used);
        }
        // The height changes only when all four numbers parsed; any failure returns earlier.
        m_boxHeight = wholeNumber(numbers[3]);
    }

    PointD pointAt(const int64_t* n, int pair) const
    {
        // Pair k reads n[2k] and n[2k + 1], already flipped and truncated, and maps them through
        // the frame into path coordinates.
        return m_frame.toPath({ double(n[2 * pair]), double(n[2 * pair + 1]) });
    }

    PathSet& level() { return *m_levels.back(); }

    SubPath* current()
    {
        // m_current is −1 after a group opens or closes, so segments and closing operators do
        // nothing until a new m.
        if (m_current < 0 || size_t(m_current) >= level().subPaths.size())
            return nullptr;
        SubPath* sub = &level().subPaths[size_t(m_current)];
        return sub->points.empty() ? nullptr : sub;
    }

    // Every m, u and accepted segment counts toward one limit for the whole text; passing it
    // refuses the read.
    bool countItem() { return ++m_items <= kMaxIllustratorItems; }

    // Numbers at odd positions are y values, flipped by the box height. With height 300, "10 20.9
    // m" gives n = {10, 279}, since 300 − 20.9 = 279.1 truncates to 279.
    Outcome pathLine(std::string_view line)
    {
        size_t i = 0;
        auto skipBlanks = [&] {
            while (i < line.size() && isBlank(line[i]))
                ++i;
        };
        skipBlanks();
        double raw[6];
        int count = 0;
        while (count < 6 && i < line.size() && startsNumber(line[i])) {
            size_t used = 0;
            if (!parseNumber(line.substr(i), raw[count], used))
                return Outcome::Next;
            i += used;
            ++count;
            skipBlanks();
        }
        // A line holding only numbers, or nothing, has no operator and is ignored.
        if (i >= line.size())
            return Outcome::Next;
        int64_t n[6] = {};
        for (int k = 0; k < count; ++k)
            n[k] = wholeNumber(k % 2 == 1 ? double(m_boxHeight) - raw[k] : raw[k]);
        unsigned char op = static_cast<unsigned char>(line[i]);
        // Control characters, blanks, the characters up to '$' and non-ASCII bytes are not taken
        // as operators.
        if (op <= '$' || op >= 128)
            return Outcome::Next;
        if (op == '*' && i + 1 < line.size() && (line[i + 1] == 'u' || line[i + 1] == 'U'))
            op = static_cast<unsigned char>(line[i + 1]);
        switch (op) {
        case '%': {
            std::string_view rest = line.substr(i);
            return startsWith(rest, "%%Trailer") || startsWith(rest, "%%EOF") ? Outcome::Stop : Outcome::Next;
        }
        case 'u': {
            // m_levels counts the outer set too, so depth is checked before the push. Only the
            // innermost level's group list is appended to while a group is open, which keeps the
            // stored pointers to enclosing groups valid.
            if (int(m_levels.size()) > kMaxGroupDepth || !countItem())
                return Outcome::Refuse;
            level().groups.emplace_back();
            m_levels.push_back(&level().groups.back());
            m_current = -1;
            return Outcome::Next;
        }
        case 'U':
            // A U with no open group is ignored.
            if (m_levels.size() > 1)
                m_levels.pop_back();
            m_current = -1;
            return Outcome::Next;
        case 'm': {
            // A new sub-path needs both coordinates; the previous one is left as it was, open or
            // closed.
            if (count < 2)
                return Outcome::Next;
            if (!countItem())
                return Outcome::Refuse;
            SubPath sub;
            appendPoint(sub, pointAt(n, 0));
            level().subPaths.push_back(std::move(sub));
            m_current = int(level().subPaths.size()) - 1;
            return Outcome::Next;
        }
        case 'b':
        case 'f':
        case 'n':
        case 's':
            // Lowercase b, f, n and s close the current sub-path; their uppercase forms reach
            // segment and are ignored.
            if (SubPath* sub = current())
                close(*sub);
            return Outcome::Next;
        default:
            return segment(char(op), count, n);
        }
    }

    Outcome segment(char op, int count, const int64_t* n)
    {
        int needed = 0;
        switch (op) {
        case 'l':
        case 'L':
            needed = 2;
            break;
        case 'c':
        case 'C':
            needed = 6;
            break;
        case 'v':
        case 'V':
        case 'y':
        case 'Y':
            needed = 4;
            break;
        default:
            return Outcome::Next; // colours, line settings, "B", "F", "N", "S" ...
        }
        SubPath* sub = current();
        if (!sub || count < needed)
            return Outcome::Next;
        if (!countItem())
            return Outcome::Refuse;
        PathPoint& last = sub->points.back();
        PathPoint added;
        switch (op) {
        case 'l':
        case 'L':
            // A straight segment has no outgoing handle on its start point.
            removeHandle(last, 1);
            added = cornerPoint(pointAt(n, 0));
            break;
        case 'c':
        case 'C':
            setControl(last, 1, pointAt(n, 0));
            added = cornerPoint(pointAt(n, 2));
            // Uppercase C gives the new point an independent incoming handle, matching the
            // writer's choice of C for cusps; lowercase mirrors it into a smooth handle.
            incoming(added, pointAt(n, 1), op == 'C');
            break;
        case 'v':
        case 'V':
            // For v the first control coincides with the current point, so only the incoming
            // control and the end point are given.
            removeHandle(last, 1);
            added = cornerPoint(pointAt(n, 1));
            incoming(added, pointAt(n, 0), op == 'V');
            break;
        default: // 'y', 'Y'
            setControl(last, 1, pointAt(n, 0));
            added = cornerPoint(pointAt(n, 1));
            // The writer emits only Y; lowercase y leaves the new point as cornerPoint made it.
            if (op == 'Y')
                makeIndependent(added);
            break;
        }
        sub->points.push_back(added);
        return Outcome::Next;
    }

    // The new point's incoming control: smooth with a mirrored outgoing one, or independent.
    static void incoming(PathPoint& point, PointD control, bool independent)
    {
        if (independent) {
            makeIndependent(point);
            point.control2 = control;
        } else {
            // The mirror is 2·anchor − control: anchor (10, 10) with control (8, 6) gives (12,
            // 14).
            pullSmoothHandle(point, { 2 * point.anchor.x - control.x, 2 * point.anchor.y - control.y });
        }
    }

    // A closing operator: a last point that repeats the first is dropped, and its incoming
    // handle moves to the first point.
    static void close(SubPath& sub)
    {
        // A closed outline written with a final segment back to its start would otherwise gain a
        // duplicate point at its start.
        if (sub.points.size() >= 2 && sub.points.back().anchor == sub.points.front().anchor) {
            PathPoint removed = sub.points.back();
            sub.points.pop_back();
            if (removed.control2InEffect()) {
                makeIndependent(sub.points.front());
                sub.points.front().control2 = removed.control2;
            }
        }
        sub.closed = true;
    }

    MapRect m_frame;
    // Starts as the image height and is replaced by the fourth %%BoundingBox number when all four
    // parse.
    int64_t m_boxHeight;
    PathSet m_found;
    std::vector<PathSet*> m_levels; // the outer set, then each open group
    int m_current = -1; // the sub-path being built in the innermost level
    size_t m_items = 0;
};

} // namespace

std::string writeIllustrator(const PathSet& set, int width, int height, IllustratorSelection which)
{
    Writer writer(width, height);
    writer.prolog();
    writer.level(set, which == IllustratorSelection::Selected);
    writer.trailer();
    return writer.take();
}

std::string cutIllustrator(PathSet& set, int width, int height)
{
    std::string text = writeIllustrator(set, width, height, IllustratorSelection::Selected);
    // Only top-level sub-paths and groups are removed. A selected sub-path inside an unselected
    // group was not written either, so the text and the removal agree.
    std::erase_if(set.subPaths, [](const SubPath& sub) { return sub.selected; });
    std::erase_if(set.groups, [](const PathGroup& group) { return group.selected; });
    return text;
}

bool readIllustrator(PathSet& set, std::string_view text, int width, int height)
{
    // A zero width or height is refused before any text is read.
    if (width == 0 || height == 0)
        return false;
    // Stops at the first NUL, such as the terminating zero written by exportIllustratorFile.
    text = text.substr(0, text.find('\0'));
    Reader reader(width, height);
    // On refusal the caller's set is left unchanged; on success the read sub-paths and groups are
    // appended after the existing ones.
    if (!reader.read(text))
        return false;
    PathSet& found = reader.found();
    for (SubPath& sub : found.subPaths)
        set.subPaths.push_back(std::move(sub));
    for (PathGroup& group : found.groups)
        set.groups.push_back(std::move(group));
    return true;
}

bool exportIllustratorFile(const std::string& path, const PathSet& set, int width, int height)
{
    BusyStatus busy(str::kSavingPath);
    std::string text = writeIllustrator(set, width, height, IllustratorSelection::All);
    // The terminating zero is part of the file.
    return writeFileAtomically(
        path, std::span(reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1));
}

bool importIllustratorFile(const std::string& path, PathSet& set, int width, int height)
{
    BusyStatus busy(str::kOpeningPath);
    MemoryBlock contents;
    if (!readWholeFile(path, contents))
        return false;
    // The file's bytes are viewed as text without a copy, so contents must outlive the read.
    std::string_view text(reinterpret_cast<const char*>(contents.bits()), contents.size());
    return readIllustrator(set, text, width, height);
}

} // namespace pnix
