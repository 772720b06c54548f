#pragma once
// PenList: the registered pens the user collects, and one current pen for each tool that draws
// with pens, remembering which registered pen it came from and whether it was edited since. The
// tip buffers and the editor's preview image always belong to the current tool's pen.
#include "paint/pen.h"
#include "paint/pen_file.h"
#include "paint/settings_file_list.h"

#include <array>
#include <memory>
#include <string>

namespace pnix {

struct LightSettings;

class PenList final : public OwnedItemList<Pen> {
public:
    // `thumbnailLight` (the preview light) shades the thumbnails; null leaves them empty.
    PenList(SettingsStore* store, const LightSettings* thumbnailLight);
    ~PenList() override;

    // Whether .pen files keep the pens' thumbnails ("筆と模様の選択のプレビューを保存する").
    void setSavePreview(bool on) { m_savePreview = on; }

    // --- the current tool ---------------------------------------------------------------------
    // A tool with pens makes its slot current (others use slot 0); unset fields of every tool
    // pen get their defaults; the tips are rebuilt.
    void toolChanged(int tool);
    int currentTool() const { return m_tool; }
    int slot() const { return m_slot; }
    const Pen& currentPen() const { return m_toolPens[size_t(m_slot)]; }
    const Pen& toolPen(int tool) const { return m_toolPens[size_t(tool)]; }
    int toolIndex(int tool) const { return m_toolIndex[size_t(tool)]; }
    bool toolModified(int tool) const { return m_toolModified[size_t(tool)]; }
    bool currentModified() const { return m_toolModified[size_t(m_slot)]; }
    const PenTips& tips() const { return *m_tips; }
    // The phase (2, 2) tip centred in 64 x 64 (MASK_GREY), for the pen editor.
    const ChannelImage& preview() const { return m_preview; }

    // --- the list commands --------------------------------------------------------------------
    // The current pen becomes a copy of registered pen i (the thumbnail is not rebuilt).
    void selectPen(int i);
    // "新規登録": a copy of the current pen (with a new thumbnail) is appended and linked.
    void registerNew();
    // "変更登録": the linked registered pen becomes a copy of the current pen (new thumbnail).
    void registerChange();
    // "元に戻す": the current pen becomes a copy of its registered pen again.
    void revert();

    // --- the current pen's fields ---------------------------------------------------------------
    // Size, density, edge shape and edge ratio change the tips: with rebuild false (the editor
    // while a slider moves) only the field changes and rebuildTips follows later.
    void setSize(int v, bool rebuild = true);
    void setDensity(int v, bool rebuild = true);
    void setEdgeShape(int v, bool rebuild = true);
    void setEdgeRatio(int v, bool rebuild = true);
    void setSpacing(int v);
    void setFadeCount(int v);
    void setOverlapMode(int v);
    void setFade(bool on);
    // Rebuilds the tips unless the pen becomes a bitmap pen without a file.
    void setType(int type);
    // A bitmap pen takes a new file: rebuilt when the name differs.
    void setFileName(const std::string& name);
    // Rebuilds the tips (and the preview) of the current pen. False when a bitmap pen's file
    // could not be used; the tips then keep their previous contents.
    bool rebuildTips();

    // --- ItemListSource ---------------------------------------------------------------------------
    int currentIndex() const override { return m_toolIndex[size_t(m_slot)]; }
    void selectItem(int index) override { selectPen(index); }
    const ChannelImage* thumbnail(int index) const override;
    Point displaySize(int index) const override;

    // The whole state as a file's contents (for tests and the shipped default file).
    PenFileContents contents() const;

protected:
    bool readList(ByteReader& in) override;
    bool writeList(ByteWriter& out) override;
    std::unique_ptr<Pen> cloneItem(const Pen& pen) const override;
    std::unique_ptr<Pen> newItem() override;
    void itemInserted(int i) override;
    void itemRemoved(int i) override;
    void selectAfterChange(int i) override;
    // An emptied list leaves no tool linked to a pen.
    void clearItems() override;

private:
    void edited(bool rebuild);
    Pen& pen() { return m_toolPens[size_t(m_slot)]; }

    const LightSettings* m_light;
    bool m_savePreview = true;
    std::array<Pen, kPenToolCount> m_toolPens {};
    std::array<int32_t, kPenToolCount> m_toolIndex {};
    std::array<bool, kPenToolCount> m_toolModified {};
    int m_tool = 0;
    int m_slot = 0;
    std::unique_ptr<PenTips> m_tips;
    ChannelImage m_preview;
};

// The pen editor's value texts: the size slider shows size - 1 dots ("%dﾄﾞｯﾄ"); the spacing slider
// shows spacing x 0.05 dots and spacing x 100 / 20 / (size - 1) percent, and nothing for sizes
// below 2.
std::string penSizeText(int size);
std::string penSpacingText(int size, int spacing);

// The pen list kind: folder "Pen", file "default.pen", remembered under "Pen".
SettingsFileKind penListKind();

// Makes sure the user's Pen folder holds "default.pen": copied from the shipped data folder when
// it has one, else written from defaultPenSet(). False when it is missing and cannot be made.
bool ensureDefaultPenFile();

} // namespace pnix
