#pragma once
// The system clipboard as the program uses it: it offers a source whose formats are rendered
// only when someone asks for them, lists and reads the formats on the clipboard, tells whether
// the clipboard still holds our own source, clears it and tells when it changed. Formats are
// MIME types. The Qt implementation lives in ui/; tests use RecordingClipboard.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pnix {

// Data the program put on the clipboard, rendered per format on request.
class ClipboardSource {
public:
    virtual ~ClipboardSource() = default;
    virtual std::vector<std::string> formats() const = 0;
    // The bytes of one of formats(); false when they cannot be made.
    virtual bool render(const std::string& format, std::vector<uint8_t>& out) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Makes `source` the clipboard's content; nothing is rendered yet.
    virtual void offer(std::shared_ptr<ClipboardSource> source) = 0;
    // The formats on the clipboard, as last told (no query of the system per call).
    virtual std::vector<std::string> formats() const = 0;
    bool hasFormat(const std::string& format) const;
    // The bytes of a format; false when it is not there or cannot be read.
    virtual bool read(const std::string& format, std::vector<uint8_t>& out) = 0;
    // Our own source while the clipboard still holds it, else null.
    virtual ClipboardSource* ownSource() const = 0;
    virtual void clear() = 0;
    // Called whenever the clipboard's content changes (also by another program).
    virtual void setChangeNotice(std::function<void()> notice) = 0;
};

// A clipboard in memory, for tests and scripts: `offer` keeps the source (and counts the
// renders it was asked for), `put` stands for another program taking the clipboard.
class RecordingClipboard final : public Clipboard {
public:
    void offer(std::shared_ptr<ClipboardSource> source) override;
    std::vector<std::string> formats() const override;
    bool read(const std::string& format, std::vector<uint8_t>& out) override;
    ClipboardSource* ownSource() const override { return m_source.get(); }
    void clear() override;
    void setChangeNotice(std::function<void()> notice) override { m_notice = std::move(notice); }

    // Another program puts `bytes` on the clipboard as `format` (added to what it put before
    // unless `replace`).
    void put(const std::string& format, std::vector<uint8_t> bytes, bool replace = true);
    // How many formats the clipboard rendered from our source so far.
    int renders() const { return m_renders; }

private:
    void changed();

    std::shared_ptr<ClipboardSource> m_source;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_foreign;
    std::function<void()> m_notice;
    int m_renders = 0;
};

} // namespace pnix
