/*
 * Connects the Qt system clipboard to the program's clipboard interface. After each dataChanged
 * signal, changed() rebuilds the list of available formats and adds image/png when the data holds
 * an image but no PNG. offer() wraps a ClipboardSource in a QMimeData whose formats are rendered
 * only when requested. The source is kept only while the clipboard still holds that exact wrapper,
 * and m_notice, if set, runs after every refresh.
 */
#include "platform/ui/qt_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace pnix {

namespace {

// Our clipboard data: each format rendered by the source on first request.
class SourceMimeData final : public QMimeData {
public:
    explicit SourceMimeData(std::shared_ptr<ClipboardSource> source)
        : m_source(std::move(source))
    {
    }
    QStringList formats() const override
    {
        QStringList out;
        for (const std::string& f : m_source->formats())
            out << QString::fromStdString(f);
        return out;
    }
    // formats() queries the source again on each call, so this check follows whatever the source
    // reports now.
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        std::vector<uint8_t> bytes;
        // Returns an empty QVariant when the type is not offered or rendering fails.
        if (!hasFormat(mimeType) || !m_source->render(mimeType.toStdString(), bytes))
            return {};
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }

private:
    std::shared_ptr<ClipboardSource> m_source;
};

QClipboard* systemClipboard()
{
    return QGuiApplication::clipboard();
}

} // namespace

QtClipboard::QtClipboard()
{
    if (QClipboard* clipboard = systemClipboard()) {
        // The destructor disconnects this, so the lambda capturing this cannot run after the
        // object is gone.
        m_connection = QObject::connect(clipboard, &QClipboard::dataChanged, [this] { changed(); });
        // Seeds the format list from whatever the clipboard already holds.
        changed();
    }
}

QtClipboard::~QtClipboard()
{
    QObject::disconnect(m_connection);
}

void QtClipboard::changed()
{
    m_formats.clear();
    if (QClipboard* clipboard = systemClipboard()) {
        if (const QMimeData* data = clipboard->mimeData()) {
            for (const QString& f : data->formats())
                m_formats.push_back(f.toStdString());
            if (data->hasImage() && !data->hasFormat(QStringLiteral("image/png")))
                m_formats.push_back("image/png");
        }
    }
    // Once something else replaces our data on the clipboard, the source is released.
    if (!ownSource())
        m_source.reset();
    if (m_notice)
        m_notice();
}

void QtClipboard::offer(std::shared_ptr<ClipboardSource> source)
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard || !source)
        return;
    auto* data = new SourceMimeData(source);
    m_source = std::move(source);
    // Remembered so that ownSource() can compare pointers and tell whether the clipboard still
    // holds our data.
    m_offered = data;
    clipboard->setMimeData(data); // the clipboard owns it from here
}

ClipboardSource* QtClipboard::ownSource() const
{
    QClipboard* clipboard = systemClipboard();
    if (!m_source || !m_offered || !clipboard || clipboard->mimeData() != m_offered.data())
        return nullptr;
    return m_source.get();
}

bool QtClipboard::read(const std::string& format, std::vector<uint8_t>& out)
{
    QClipboard* clipboard = systemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return false;
    const QString type = QString::fromStdString(format);
    QByteArray bytes;
    if (data->hasFormat(type)) {
        bytes = data->data(type);
    } else if (format == "image/png" && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QBuffer buffer(&bytes);
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return false;
    }
    // A format that yields no bytes counts as failure and leaves out untouched.
    if (bytes.isEmpty())
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

void QtClipboard::clear()
{
    if (QClipboard* clipboard = systemClipboard())
        clipboard->clear();
}

} // namespace pnix
