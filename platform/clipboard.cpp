/*
 * RecordingClipboard holds either the offered source or the pairs another program put, never both.
 * offer drops the foreign pairs, put and clear drop the source, and each of the three fires the
 * change notice. formats and read answer from whichever is present.
 */
#include "platform/clipboard.h"

#include <algorithm>

namespace pnix {

bool Clipboard::hasFormat(const std::string& format) const
{
    const std::vector<std::string> all = formats();
    return std::find(all.begin(), all.end(), format) != all.end();
}

void RecordingClipboard::changed()
{
    if (m_notice)
        m_notice();
}

void RecordingClipboard::offer(std::shared_ptr<ClipboardSource> source)
{
    m_source = std::move(source);
    m_foreign.clear();
    changed();
}

std::vector<std::string> RecordingClipboard::formats() const
{
    if (m_source)
        return m_source->formats();
    std::vector<std::string> out;
    for (const auto& [format, bytes] : m_foreign)
        out.push_back(format);
    return out;
}

bool RecordingClipboard::read(const std::string& format, std::vector<uint8_t>& out)
{
    if (m_source) {
        // The source is asked only for formats it lists, so renders never counts requests for
        // absent formats. A render that fails still counts.
        if (!hasFormat(format))
            return false;
        ++m_renders;
        return m_source->render(format, out);
    }
    // With replace false the same format may appear twice; the first one put is returned.
    for (const auto& [name, bytes] : m_foreign)
        if (name == format) {
            out = bytes;
            return true;
        }
    return false;
}

void RecordingClipboard::clear()
{
    m_source.reset();
    m_foreign.clear();
    changed();
}

void RecordingClipboard::put(const std::string& format, std::vector<uint8_t> bytes, bool replace)
{
    m_source.reset();
    if (replace)
        m_foreign.clear();
    m_foreign.emplace_back(format, std::move(bytes));
    changed();
}

} // namespace pnix
