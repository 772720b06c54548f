/*
 * Creates, opens, saves and closes the single document and keeps its four equal-size planes in
 * step. New and Open both end the same way: planes are allocated, then documentReplaced clears the
 * modified state and leaveNoImageState marks the document live. Any allocation failure falls back
 * to enterNoImageState, which releases every plane and returns true, so the program keeps a
 * document with no image rather than failing the command. File formats, dialogs and the native
 * reader and writer come only through the Host callbacks, each of which may be empty.
 */
#include "document/document.h"

#include "core/channel_convert.h"
#include "core/file_io.h"
#include "core/image_files.h"
#include "core/plane_fill.h"
#include "document/history.h"
#include "platform/memory.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"
#include "resources/strings.h"

namespace pnix {
namespace {

constexpr int64_t kPlaneBytesPerPixel = 12; // 5 image + 5 stroke base + 1 selection + 1 stroke mask
constexpr int64_t kMemoryReserve = 1048576;

bool isNative(const std::string& path)
{
    return lowerExtension(path) == ".pnx";
}

} // namespace

bool CPnixDoc::checkMemoryFor(int width, int height) const
{
    // Example: 640 x 480 needs 307200 * 12 + 1048576 = 4734976 bytes.
    int64_t needed = int64_t(width) * int64_t(height) * kPlaneBytesPerPixel + kMemoryReserve;
    // Planes already held count as available, since a new allocation first releases them.
    int64_t held = int64_t(m_image.byteCount()) + m_strokeBase.byteCount() + m_selection.byteCount()
        + m_strokeMask.byteCount();
    uint64_t free = platform::availableMemoryBytes();
    // Capping the free amount at INT64_MAX / 2 keeps the sum from overflowing.
    int64_t available = held + int64_t(std::min<uint64_t>(free, uint64_t(INT64_MAX / 2)));
    return needed < available;
}

bool CPnixDoc::createStrokeMask(int width, int height)
{
    m_strokeMask.release();
    if (!m_strokeMask.allocate(width, height, MASK_GREY))
        return false;
    // Zero coverage everywhere, so a fresh stroke starts with nothing painted.
    return fill(m_strokeMask.mutableView(), std::nullopt, 0, 0, 0, 0, 0);
}

bool CPnixDoc::allocatePlanes(int width, int height)
{
    releasePlanes();
    // When the image fails, the work planes are never tried; the emptiness check below catches
    // either failure and leaves no planes at all.
    if (m_image.allocate(width, height, MASK_FULL))
        allocateWorkPlanes(width, height);
    if (m_image.isEmpty() || m_strokeBase.isEmpty() || m_selection.isEmpty() || m_strokeMask.isEmpty()) {
        releasePlanes();
        return false;
    }
    return true;
}

// The stroke base, selection and stroke mask for an image of that size; on a failure the planes
// allocated so far are released again.
bool CPnixDoc::allocateWorkPlanes(int width, int height)
{
    if (!m_strokeBase.allocate(width, height, MASK_FULL))
        return false;
    // A new plane holds whatever the memory held; a document starts without a selection.
    if (!m_selection.allocate(width, height, MASK_GREY) || !clear(m_selection.mutableView())) {
        m_strokeBase.release();
        m_selection.release();
        return false;
    }
    if (!createStrokeMask(width, height)) {
        m_strokeBase.release();
        m_selection.release();
        return false;
    }
    return true;
}

void CPnixDoc::releasePlanes()
{
    m_strokeMask.release();
    m_image.release();
    m_strokeBase.release();
    m_selection.release();
    // The serialised paths belong to the old image and go with the planes.
    m_pathBlock.release();
}

void CPnixDoc::enterNoImageState()
{
    m_noImage = true;
    releasePlanes();
    m_modified = false;
    m_lightChanged = false;
    m_pathName = "Nothing";
    m_title = std::string(loadString(str::kNoImageTitle));
}

void CPnixDoc::documentReplaced()
{
    m_modified = false;
    m_lightChanged = false;
    // With the modification count reset, undoing back to this point reads as unmodified.
    if (m_history)
        m_history->resetModCount();
}

void CPnixDoc::takePresetLight()
{
    if (m_presetLight) {
        copyLight(m_lightSettings, *m_presetLight);
    } else {
        // Without a preset the defaults are normalised so that they follow the same rules as
        // applied light.
        resetLight(m_lightSettings);
        normaliseLight(m_lightSettings);
    }
}

void CPnixDoc::applyLight(const LightSettings& edited)
{
    resetLight(m_lightSettings);
    copyLight(m_lightSettings, edited);
    normaliseLight(m_lightSettings);
    markLightChanged();
}

bool CPnixDoc::OnNewDocument(const NewDocumentDefaults& defaults)
{
    std::string untitled(loadString(str::kUntitled));
    NewImageChoice choice;
    const bool fromSettings = m_firstNew;
    // Only the first call reads the start-up settings; every later call asks through the dialog.
    if (m_firstNew) {
        m_firstNew = false;
        if (defaults.newDocType == 0) {
            enterNoImageState();
            return true;
        }
        choice = { defaults.newDocWidth, defaults.newDocHeight, 0, untitled };
    } else {
        std::optional<NewImageChoice> asked;
        // With no dialog callback the command fails as if cancelled.
        if (m_host.askNewImage)
            asked = m_host.askNewImage(untitled);
        if (!asked)
            return false;
        choice = *asked;
    }

    BusyStatus busy(std::string_view {}, true);
    // A side of 0 or less becomes 1.
    int width = std::max(choice.width, 1);
    int height = std::max(choice.height, 1);
    // The same message as when the heap refuses, so the user meets one text for one fault.
    while (!checkMemoryFor(width, height)) {
        if (platform::showMessage(str::kNotEnoughMemoryRetry, platform::Buttons::RetryCancel)
            != platform::Answer::Retry)
            return false;
    }
    if (!allocatePlanes(width, height)) {
        // An allocation that failed despite the check still leaves a usable empty document.
        enterNoImageState();
        return true;
    }
    if (!choice.fileName.empty())
        m_title = choice.fileName;
    m_pathName.clear();
    // White colour, the clamped starting height and a zero last channel.
    fill(m_image.mutableView(), std::nullopt, 255, 255, 255,
        uint8_t(std::clamp(choice.initialHeight, 0, 255)), 0);
    takePresetLight();
    documentReplaced();
    leaveNoImageState();
    // Sizes from the start-up settings are not reported, so they never become the dialog's next
    // proposal.
    if (!fromSettings && m_host.newImageMade)
        m_host.newImageMade(choice);
    return true;
}

bool CPnixDoc::OnOpenDocument(const std::string& path)
{
    m_firstNew = false;
    m_pathBlock.release();
    if (!isNative(path)) {
        ChannelImage loaded;
        if (!loadImageFile(loaded, path))
            return false;
        bool converted;
        {
            BusyStatus busy(str::kConvertingImage);
            converted = expandToFull(m_image, loaded);
        }
        // The loaded copy is freed before the work planes are allocated.
        loaded.release();
        if (!converted) {
            releasePlanes();
            enterNoImageState();
            return true;
        }
        // Only foreign images take the preset light; native files keep what readNative set.
        takePresetLight();
    } else if (!m_host.readNative || !m_host.readNative(path, *this)) {
        return false;
    }

    // The work planes are rebuilt at the size of the image just read, which may differ from the
    // old planes.
    m_strokeBase.release();
    m_selection.release();
    m_strokeMask.release();
    if (m_image.isEmpty() || !allocateWorkPlanes(m_image.width(), m_image.height())) {
        releasePlanes();
        enterNoImageState();
        return true;
    }
    m_pathName = path;
    documentReplaced();
    leaveNoImageState();
    return true;
}

bool CPnixDoc::OnSaveDocument(const std::string& path)
{
    bool saved;
    if (!isNative(path)) {
        if (m_host.confirmForeignSave && !m_host.confirmForeignSave())
            return false;
        saved = saveImageFile(m_image, path);
    } else {
        // Without a native writer the save fails.
        saved = m_host.writeNative && m_host.writeNative(path, *this);
    }
    if (saved) {
        // A successful save makes the file the document's path and clears both modified flags.
        m_pathName = path;
        documentReplaced();
    }
    return saved;
}

bool CPnixDoc::saveNeedsNewName(const std::string& path)
{
    std::string ext = lowerExtension(path);
    // Only these extensions are written back in place; all others go through Save As.
    return ext != ".pnx" && ext != ".tif" && ext != ".tiff";
}

} // namespace pnix
