#pragma once
// SettingsFileList: the machinery shared by the brush, texture and palette lists. An ordered list
// of owned items with a one-item cut buffer, kept in a file of the list's own kind in a folder
// beside the program. The list is read on first use from the file remembered in the settings
// store (falling back to the default file) and written back at exit.
//
// Loading is all or nothing: a file that cannot be read, has a version the kind does not accept
// or is damaged is refused with the kind's message and the list stays exactly as it was.
#include "paint/item_grid.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pnix {

class ByteReader;
class ByteWriter;
class SettingsStore;

struct SettingsFileKind {
    std::string subFolder; // "Pen", "Texture" or "Preset"
    std::string defaultFile; // "default.pen", "default.gte" or "palette.dat"
    std::string section; // where "FileName" is remembered; empty for none
    bool rememberFileName = true;
};

class SettingsFileList : public ItemListSource {
public:
    // `store` may be null (nothing remembered); it must outlive the list.
    SettingsFileList(SettingsFileKind kind, SettingsStore* store);
    ~SettingsFileList() override;

    const SettingsFileKind& kind() const { return m_kind; }
    // Reads the remembered file on first use; when it cannot be read, the default file.
    void ensureLoaded();
    bool loaded() const { return m_loaded; }
    bool modified() const { return m_modified; }
    // Full path of the file the list was read from and is saved to.
    const std::string& currentFile() const { return m_currentFile; }

    // A relative path is taken in the sub-folder beside the program. On success the file
    // becomes the current file and the list is unmodified.
    bool load(const std::string& path) override;
    // Writes through a temporary file beside the target; on success the list is unmodified.
    bool save(const std::string& path);
    // When loaded: saves to the current file, or to the default file when that fails, remembers
    // the file name (relative to the sub-folder when inside it) and empties the list. A list
    // whose file could not be read and that was not changed since is not written, so a damaged
    // file is never replaced by an empty list.
    bool saveAtExit();
    // Empties the list and writes it as a new file of that name.
    bool createEmpty(const std::string& path) override;

    // Names stored in the list's files: a relative name is taken in the folder of the current
    // file, and a name inside that folder is stored relative to it.
    std::string makeAbsolute(const std::string& name) const;
    std::string makeRelative(const std::string& name) const;

    // Called after every change of the items or of the current item (the windows refresh).
    void addListener(std::function<void()> listener);
    void setModified();

protected:
    // Reads a whole file of the kind. All or nothing: on failure the kind shows its message,
    // returns false and leaves its items untouched.
    virtual bool readList(ByteReader& in) = 0;
    virtual bool writeList(ByteWriter& out) = 0;
    virtual void clearItems() = 0;
    // Every change sets modified, tells the kind to reselect its current item, and notifies.
    void changed();
    virtual void reselect() { }
    void notify();

private:
    std::string resolve(const std::string& path) const;
    // Writes the list to `full` through a temporary file; it is the current file while the list
    // is written (stored names are made relative to its folder) and stays so only on success.
    bool writeTo(const std::string& full);
    // After the current file was read or created: loaded and unmodified, the kind reselects and
    // the listeners are told.
    void becameCurrent();
    std::string folder() const;

    SettingsFileKind m_kind;
    SettingsStore* m_store;
    std::string m_currentFile;
    bool m_loaded = false;
    bool m_modified = false;
    bool m_readFailed = false;
    std::vector<std::function<void()>> m_listeners;
};

// The owned items and the cut buffer, for a kind whose items are `Item`.
template <class Item> class OwnedItemList : public SettingsFileList {
public:
    using SettingsFileList::SettingsFileList;

    int count() const override { return int(m_items.size()); }
    const Item* item(int i) const { return i >= 0 && i < count() ? m_items[size_t(i)].get() : nullptr; }
    Item* mutableItem(int i) { return i >= 0 && i < count() ? m_items[size_t(i)].get() : nullptr; }
    const Item* cutBuffer() const { return m_cut.get(); }
    bool canPaste() const override { return m_cut != nullptr; }

    // Appends `item` and makes it current.
    void addItem(std::unique_ptr<Item> item)
    {
        m_items.push_back(std::move(item));
        itemInserted(count() - 1);
        selectAfterChange(count() - 1);
        changed();
    }
    void removeItem(int i) override
    {
        if (i < 0 || i >= count())
            return;
        m_cut = std::move(m_items[size_t(i)]);
        m_items.erase(m_items.begin() + i);
        itemRemoved(i);
        changed();
    }
    void copyItem() override
    {
        if (const Item* current = item(currentIndex())) {
            m_cut = cloneItem(*current);
            notify();
        }
    }
    void pasteItem(int i) override
    {
        if (!m_cut)
            return;
        if (i < 0 || i > count())
            i = count();
        m_items.insert(m_items.begin() + i, cloneItem(*m_cut));
        itemInserted(i);
        changed();
    }
    void addNewItem() override { addItem(newItem()); }

protected:
    virtual std::unique_ptr<Item> cloneItem(const Item& item) const = 0;
    virtual std::unique_ptr<Item> newItem() = 0;
    // Index bookkeeping of the kind after an insertion or removal at i.
    virtual void itemInserted(int i) { (void)i; }
    virtual void itemRemoved(int i) { (void)i; }
    virtual void selectAfterChange(int i) { (void)i; }
    void clearItems() override { m_items.clear(); }
    // Replaces every item at once (a successful read).
    void replaceItems(std::vector<std::unique_ptr<Item>> items) { m_items = std::move(items); }

private:
    std::vector<std::unique_ptr<Item>> m_items;
    std::unique_ptr<Item> m_cut;
};

} // namespace pnix
