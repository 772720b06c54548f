#pragma once
// CPnixDoc: the one open document. It owns four planes of equal size (image, selection and the
// two stroke planes) and the serialised paths, and knows how to create, open, save, close and
// re-frame itself. Windows, dialogs and file formats reach it through the Host callbacks.
#include "core/channel_image.h"
#include "shading/light_settings.h"

#include <functional>
#include <optional>
#include <string>

namespace pnix {

class History;
class HistoryEntry;

class CPnixDoc {
public:
    // The new-image dialog's answer.
    struct NewImageChoice {
        int width = 0;
        int height = 0;
        int initialHeight = 0; // 0..255, the height the blank image starts with
        std::string fileName; // becomes the title when not empty
    };
    // The start-up choice of the general settings.
    struct NewDocumentDefaults {
        int newDocType = 0; // 0: start without an image, 1: a blank image of the size below
        int newDocWidth = 640;
        int newDocHeight = 480;
    };
    // What the document asks of the program around it. Every member may be left empty.
    struct Host {
        // The new-image dialog, offered the default file name; nullopt on Cancel.
        std::function<std::optional<NewImageChoice>(const std::string& defaultName)> askNewImage;
        // The image the dialog asked for was made: only now may its size become the next proposal.
        std::function<void(const NewImageChoice& made)> newImageMade;
        // The warning before saving under a foreign format; true to continue.
        std::function<bool()> confirmForeignSave;
        // The native document format.
        std::function<bool(const std::string& path, CPnixDoc& doc)> readNative;
        std::function<bool(const std::string& path, const CPnixDoc& doc)> writeNative;
        // The planes were re-framed: views redraw everything.
        std::function<void()> updateAllViews;
        // The canvas changed to `r`, given in the coordinates of the canvas before the change.
        std::function<void(const Rect& r)> canvasChanged;
    };

    CPnixDoc() = default;
    explicit CPnixDoc(Host host)
        : m_host(std::move(host))
    {
    }
    CPnixDoc(const CPnixDoc&) = delete;
    CPnixDoc& operator=(const CPnixDoc&) = delete;
    void setHost(Host host) { m_host = std::move(host); }
    // Canvas changes are recorded in this history, which replays "DOCM" entries through
    // applyCanvasEntry. Without a history nothing is recorded.
    void setHistory(History* history);
    // The process-wide preset light, copied into every new document and imported image.
    void setPresetLight(const LightSettings* preset) { m_presetLight = preset; }

    bool OnNewDocument(const NewDocumentDefaults& defaults);
    bool OnOpenDocument(const std::string& path);
    bool OnSaveDocument(const std::string& path);
    // The Save command saves in place only for documents it can write back whole; others
    // (opened from BMP, untitled) go through Save As.
    static bool saveNeedsNewName(const std::string& path);
    // The Close command, after the save-if-modified question was answered.
    void close() { enterNoImageState(); }

    // needed = w * h * 12 + 1 MiB < planes held now + the available memory, in 64 bits.
    bool checkMemoryFor(int width, int height) const;
    bool allocatePlanes(int width, int height);
    void releasePlanes();
    bool createStrokeMask(int width, int height);
    void enterNoImageState();
    void leaveNoImageState() { m_noImage = false; }
    bool hasNoImage() const { return m_noImage; }

    // Re-frames image and selection to `r` (in current coordinates: a crop, an extension or
    // both), recording the cut-away strips as one "DOCM" entry.
    bool changeCanvas(Rect r);
    // Puts back the planes a "DOCM" entry cut away.
    bool restoreCanvas(HistoryEntry& entry);
    // The history's replay of "DOCM" entries.
    bool applyCanvasEntry(bool undo, HistoryEntry& entry);

    ChannelImage& image() { return m_image; }
    const ChannelImage& image() const { return m_image; }
    ChannelImage& selection() { return m_selection; }
    const ChannelImage& selection() const { return m_selection; }
    ChannelImage& strokeBase() { return m_strokeBase; }
    // The stroke's accumulated coverage: a grey plane of the image size (MASK_GREY layout).
    ChannelImage& strokeMask() { return m_strokeMask; }
    const ChannelImage& strokeMask() const { return m_strokeMask; }
    LightSettings& lightSettings() { return m_lightSettings; }
    const LightSettings& lightSettings() const { return m_lightSettings; }
    // Takes edited light settings: the document's light is reset, given the edited values and
    // normalised. The document counts as modified until it is saved (see markLightChanged).
    void applyLight(const LightSettings& edited);
    // The light was replaced (applied, or read from a light file). Such a change has no undo
    // entry, so the history's modification count cannot tell it: the document stays modified
    // until New, Open, Save or Close, whatever undo and redo do.
    void markLightChanged() { m_lightChanged = true; }
    const MemoryBlock& pathBlock() const { return m_pathBlock; }
    void setPathBlock(const MemoryBlock& block) { m_pathBlock = block; }

    bool isModified() const { return m_modified || m_lightChanged; }
    // The image's modified flag (the view and the history set it); a light change stays.
    void setModified(bool modified) { m_modified = modified; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::string& pathName() const { return m_pathName; }
    void setPathName(std::string path) { m_pathName = std::move(path); }

private:
    bool allocateWorkPlanes(int width, int height);
    bool reframePlane(ChannelImage& plane, const Rect& r, HistoryEntry* record);
    bool restorePlane(const ChannelImage& plane, HistoryEntry& entry, ChannelImage& restored);
    bool reallocateStrokePlanes(int width, int height, const Rect& canvas);
    void documentReplaced();
    void takePresetLight();

    Host m_host;
    History* m_history = nullptr;
    ChannelImage m_selection;
    ChannelImage m_strokeBase;
    ChannelImage m_image;
    ChannelImage m_strokeMask;
    bool m_firstNew = true;
    MemoryBlock m_pathBlock;
    LightSettings m_lightSettings;
    const LightSettings* m_presetLight = nullptr;
    bool m_noImage = true;
    bool m_modified = false;
    bool m_lightChanged = false;
    std::string m_title;
    std::string m_pathName;
};

} // namespace pnix
