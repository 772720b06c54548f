/*
 * In-memory ItemListSource for tests that keeps its items as plain ints in public fields, so a
 * test can drive the interface and then compare the fields directly. removeItem and copyItem fill
 * the optional cut buffer, and pasteItem reads it without clearing it, so one cut can be pasted
 * several times. load and createEmpty log their paths, and loadSucceeds decides whether load
 * replaces the list.
 */
#pragma once
// For tests: a list of numbered items behind the ItemListSource interface. Item values are plain
// numbers so that a test can write the expected list out.
#include "core/channel_image.h"
#include "paint/item_grid.h"

#include <optional>
#include <string>
#include <vector>

namespace pnix::test {

class FakeItemList final : public ItemListSource {
public:
    explicit FakeItemList(std::vector<int> items = {})
        : items(std::move(items))
    {
    }

    int count() const override { return int(items.size()); }
    int currentIndex() const override { return current; }
    void selectItem(int index) override
    {
        if (index >= 0 && index < count())
            current = index;
    }
    void addNewItem() override
    {
        // New items are numbered from nextNew, so the first is 100, the next 101, and the new item
        // becomes current.
        items.push_back(nextNew++);
        current = count() - 1;
    }
    bool canPaste() const override { return cut.has_value(); }
    void pasteItem(int index) override
    {
        if (!cut)
            return;
        // An out-of-range index, including index == count, appends. Pasting leaves current
        // unchanged.
        if (index < 0 || index >= count())
            items.push_back(*cut);
        else
            items.insert(items.begin() + index, *cut);
    }
    void removeItem(int index) override
    {
        if (index < 0 || index >= count())
            return;
        cut = items[size_t(index)];
        items.erase(items.begin() + index);
        // Keeps current in range: removing the last item while it is current moves current to the
        // new last item, and emptying the list leaves -1.
        if (current >= count())
            current = count() - 1;
    }
    void copyItem() override
    {
        if (current >= 0 && current < count())
            cut = items[size_t(current)];
    }
    void editCurrentItem() override { ++edits; }
    const ChannelImage* thumbnail(int) const override { return nullptr; }
    Point displaySize(int index) const override
    {
        // An index without an entry in sizes reports 32 x 32.
        return index >= 0 && index < int(sizes.size()) ? sizes[size_t(index)] : Point { 32, 32 };
    }
    bool load(const std::string& path) override
    {
        loads.push_back(path);
        if (!loadSucceeds)
            return false;
        // A successful load always yields the single item 1000, made current.
        items = { 1000 };
        current = 0;
        return true;
    }
    bool createEmpty(const std::string& path) override
    {
        created.push_back(path);
        items.clear();
        current = -1;
        return true;
    }

    std::vector<int> items;
    std::optional<int> cut;
    int current = -1;
    int nextNew = 100;
    int edits = 0;
    bool loadSucceeds = true;
    std::vector<Point> sizes;
    std::vector<std::string> loads;
    std::vector<std::string> created;
};

} // namespace pnix::test
