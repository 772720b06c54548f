#include "formats/row_bands.h"

#include <system_error>

namespace pnix {

bool BandHandOff::start(const uint8_t* rows, int64_t stride, int count, bool prepared)
{
    if (!wait())
        return false;
    auto hand = [this, rows, stride, count, prepared] {
        m_ok = prepared ? m_sink.takePrepared(rows, count) : m_sink.takeBand(rows, stride, count);
    };
    try {
        m_thread = std::thread(hand);
    } catch (const std::system_error&) {
        hand(); // no thread to be had: the band goes over on this one
    }
    return m_ok;
}

} // namespace pnix
