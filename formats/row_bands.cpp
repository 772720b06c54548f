#include "formats/row_bands.h"

#include <system_error>

namespace pnix {

bool BandHandOff::start(const uint8_t* rows, int64_t stride, int count)
{
    if (!wait())
        return false;
    try {
        m_thread = std::thread([this, rows, stride, count] { m_ok = m_sink.takeBand(rows, stride, count); });
    } catch (const std::system_error&) {
        // No thread to be had: the band goes over on this one.
        m_ok = m_sink.takeBand(rows, stride, count);
    }
    return m_ok;
}

} // namespace pnix
