/*
 * PenList keeps the registered pens through OwnedItemList and, beside them, one pen, one
 * registered-pen link and one modified flag per tool slot, with tools that have no pens sharing
 * slot 0. Every field setter goes through edited, which flags the slot, limits the fields,
 * rebuilds the tips when asked and notifies. Reading and writing hand the work to readPenFile and
 * writePenFile, turning stored names into paths and back. The insert and remove hooks shift the
 * slot links so that each keeps pointing at the same registered pen.
 */
#include "paint/pen_list.h"

#include "core/atomic_file.h"
#include "core/byte_io.h"
#include "platform/program_folders.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shading/light_settings.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace pnix {

namespace fs = std::filesystem;

SettingsFileKind penListKind()
{
    return { "Pen", "default.pen", "Pen", true };
}

PenList::PenList(SettingsStore* store, const LightSettings* thumbnailLight)
    : OwnedItemList<Pen>(penListKind(), store)
    , m_light(thumbnailLight)
    , m_tips(std::make_unique<PenTips>())
{
    // -1 links no registered pen; the defaults give every slot a usable pen before any tool is
    // chosen.
    m_toolIndex.fill(-1);
    for (Pen& p : m_toolPens)
        p.applyDefaults();
}

PenList::~PenList() = default;

void PenList::toolChanged(int tool)
{
    // An out-of-range tool leaves the current tool and slot as they were.
    if (tool < 0 || tool >= kPenToolCount)
        return;
    m_tool = tool;
    m_slot = toolHasPen(tool) ? tool : 0;
    for (Pen& p : m_toolPens)
        p.applyDefaults();
    // The tips and the preview always follow the pen of the slot just made current.
    rebuildTips();
    notify();
}

bool PenList::rebuildTips()
{
    return pen().buildTips(*m_tips, &m_preview);
}

void PenList::selectPen(int i)
{
    const Pen* registered = item(i);
    if (!registered)
        return;
    // No light is passed, so the current pen keeps its own thumbnail.
    pen().copyFrom(*registered);
    m_toolIndex[size_t(m_slot)] = i;
    // The pen now matches its registered pen, so the slot no longer counts as edited.
    m_toolModified[size_t(m_slot)] = false;
    setModified();
    rebuildTips();
    notify();
}

void PenList::registerNew()
{
    addNewItem();
}

void PenList::registerChange()
{
    Pen* registered = mutableItem(currentIndex());
    if (!registered)
        return;
    // Passing the light rebuilds the registered pen's thumbnail from the edited fields.
    registered->copyFrom(pen(), m_light);
    m_toolModified[size_t(m_slot)] = false;
    changed();
}

void PenList::revert()
{
    // Does nothing when item finds no pen for the slot's link, as for an unlinked slot.
    selectPen(currentIndex());
}

void PenList::edited(bool rebuild)
{
    m_toolModified[size_t(m_slot)] = true;
    setModified();
    // Limited before the tips are built, so an out-of-range value such as size 100 is clamped to
    // 64 and cannot overflow the tip buffers.
    pen().limitFields();
    if (rebuild)
        rebuildTips();
    notify();
}

void PenList::setSize(int v, bool rebuild)
{
    pen().size = v;
    edited(rebuild);
}

void PenList::setDensity(int v, bool rebuild)
{
    pen().density = v;
    edited(rebuild);
}

void PenList::setEdgeShape(int v, bool rebuild)
{
    pen().edgeShape = v;
    edited(rebuild);
}

void PenList::setEdgeRatio(int v, bool rebuild)
{
    pen().edgeRatio = v;
    edited(rebuild);
}

void PenList::setSpacing(int v)
{
    pen().spacing = v;
    edited(false);
}

void PenList::setFadeCount(int v)
{
    pen().fadeCount = v;
    edited(false);
}

void PenList::setOverlapMode(int v)
{
    pen().overlapMode = v;
    edited(false);
}

void PenList::setFade(bool on)
{
    pen().fade = on ? 1 : 0;
    edited(false);
}

void PenList::setType(int type)
{
    pen().type = type;
    // A bitmap pen without a file has nothing to read, so the tips keep their previous contents.
    const bool rebuild = !(pen().type == 1 && pen().fileName.empty());
    edited(rebuild);
}

void PenList::setFileName(const std::string& name)
{
    // Pattern pens ignore file names, and an unchanged name skips a needless rebuild.
    if (name == pen().fileName || pen().type != 1)
        return;
    pen().fileName = name;
    edited(true);
}

const ChannelImage* PenList::thumbnail(int index) const
{
    const Pen* p = item(index);
    return p ? &p->thumbnail : nullptr;
}

Point PenList::displaySize(int index) const
{
    const Pen* p = item(index);
    return p ? Point { p->size, p->size } : Point {};
}

PenFileContents PenList::contents() const
{
    PenFileContents c;
    for (int i = 0; i < count(); ++i)
        c.pens.push_back(*item(i));
    c.toolPens = m_toolPens;
    c.toolIndex = m_toolIndex;
    c.toolModified = m_toolModified;
    return c;
}

bool PenList::readList(ByteReader& in)
{
    PenFileContents read;
    const PenFileStatus status
        = readPenFile(in, read, [this](const std::string& n) { return makeAbsolute(n); });
    if (status != PenFileStatus::Ok) {
        // readPenFile shows nothing itself, and on failure the list keeps its previous pens and
        // links.
        platform::showMessage(
            status == PenFileStatus::BadVersion ? str::kPenFileVersion : str::kPenFileCorrupt);
        return false;
    }
    std::vector<std::unique_ptr<Pen>> pens;
    for (Pen& p : read.pens) {
        // Thumbnails absent from the file are rebuilt here when a light is available.
        if (p.thumbnail.isEmpty() && m_light)
            p.buildThumbnail(*m_light);
        pens.push_back(std::make_unique<Pen>(std::move(p)));
    }
    replaceItems(std::move(pens));
    m_toolPens = read.toolPens;
    m_toolIndex = read.toolIndex;
    m_toolModified = read.toolModified;
    rebuildTips();
    return true;
}

bool PenList::writeList(ByteWriter& out)
{
    return writePenFile(
        out, contents(), [this](const std::string& n) { return makeRelative(n); }, m_savePreview);
}

std::unique_ptr<Pen> PenList::cloneItem(const Pen& source) const
{
    auto copy = std::make_unique<Pen>();
    copy->copyFrom(source, m_light);
    // Without a light copyFrom leaves the copy's thumbnail as it is, so the source's is taken
    // over.
    if (!m_light)
        copy->thumbnail = source.thumbnail;
    return copy;
}

std::unique_ptr<Pen> PenList::newItem()
{
    return cloneItem(pen());
}

void PenList::itemInserted(int i)
{
    // Links at or after the insert position move up, for example 2 becomes 3 when a pen is
    // inserted at 2.
    for (int32_t& index : m_toolIndex) {
        if (index >= i)
            ++index;
    }
}

void PenList::selectAfterChange(int i)
{
    m_toolIndex[size_t(m_slot)] = i;
    m_toolModified[size_t(m_slot)] = false;
}

void PenList::clearItems()
{
    OwnedItemList<Pen>::clearItems();
    m_toolIndex.fill(-1);
    m_toolModified.fill(false);
}

void PenList::itemRemoved(int i)
{
    const int n = count();
    for (int slot = 0; slot < kPenToolCount; ++slot) {
        int32_t& index = m_toolIndex[size_t(slot)];
        if (index > i) {
            --index;
        } else if (index == i) {
            // The current tool moves on to the pen that took the place (the new last pen when
            // the last was cut); other tools lose their link.
            index = slot == m_slot ? std::min(i, n - 1) : -1;
            // A slot left without a pen (for example when the only pen was cut and n is 0) cannot
            // stay edited against it.
            if (index < 0)
                m_toolModified[size_t(slot)] = false;
        }
    }
}

std::string penSizeText(int size)
{
    // The slider shows size - 1, so size 5 reads as 4.
    return formatText(loadString(str::kPenSizeFormat), int64_t { size - 1 });
}

std::string penSpacingText(int size, int spacing)
{
    // Below 2, size - 1 would be zero and the percent would divide by it.
    if (size < 2)
        return {};
    char text[100];
    // The format is the string table's own "%.2fﾄﾞｯﾄ(%d%%)".
    std::snprintf(text, sizeof text, std::string(loadString(str::kSpacingFormat)).c_str(), spacing * 0.05,
        int(int64_t(spacing) * 100 / 20 / (size - 1)));
    return text;
}

bool ensureDefaultPenFile()
{
    const fs::path target = ResolveBesideProgram("default.pen", "Pen");
    std::error_code ec;
    // An existing file is kept as it is, never overwritten.
    if (fs::exists(target, ec))
        return true;
    fs::create_directories(target.parent_path(), ec);
    const fs::path shared = sharedDataFolder();
    if (!shared.empty()) {
        const fs::path shipped = shared / "Pen" / "default.pen";
        // When the copy fails, the defaults are written instead.
        if (fs::is_regular_file(shipped, ec) && fs::copy_file(shipped, target, ec))
            return true;
    }
    AtomicFileWriter out;
    // Written without thumbnails, and with names as they are, since no relative function is given.
    return out.open(target.string()) && writePenFile(out, defaultPenSet(), {}, false) && out.commit();
}

} // namespace pnix
