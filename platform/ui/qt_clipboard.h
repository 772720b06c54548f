#pragma once
// The clipboard through QClipboard (the X11 CLIPBOARD selection on Linux). Our source is a
// QMimeData that lists its formats and renders each only when another program (or we) ask for it;
// the source keeps the bytes it rendered. The format list is kept from QClipboard::dataChanged,
// so command states never query the X server. At exit Qt hands the data to a running clipboard
// manager.
#include "platform/clipboard.h"

#include <QMetaObject>
#include <QPointer>

class QMimeData;

namespace pnix {

class QtClipboard final : public Clipboard {
public:
    QtClipboard();
    ~QtClipboard() override;
    QtClipboard(const QtClipboard&) = delete;
    QtClipboard& operator=(const QtClipboard&) = delete;

    void offer(std::shared_ptr<ClipboardSource> source) override;
    std::vector<std::string> formats() const override { return m_formats; }
    // Another program's picture in none of our formats is read as "image/png" when Qt decodes it.
    bool read(const std::string& format, std::vector<uint8_t>& out) override;
    ClipboardSource* ownSource() const override;
    void clear() override;
    void setChangeNotice(std::function<void()> notice) override { m_notice = std::move(notice); }

private:
    void changed();

    std::shared_ptr<ClipboardSource> m_source;
    QPointer<QMimeData> m_offered;
    std::vector<std::string> m_formats;
    std::function<void()> m_notice;
    QMetaObject::Connection m_connection;
};

} // namespace pnix
