#pragma once
// Pictures passed on in bands of whole rows, top to bottom, so that a file can be converted into
// another without either file or the picture being held whole.
#include <cstdint>
#include <thread>

namespace pnix {

class RowBandSink {
public:
    virtual ~RowBandSink() = default;
    // Once, before the first band: the picture's size and channel mask.
    virtual bool begin(int width, int height, int mask) = 0;
    // The next `count` rows, `stride` bytes apart, in the layout of the mask given to begin (a row
    // may be followed by padding, whose bytes mean nothing). False stops the stream.
    virtual bool takeBand(const uint8_t* rows, int64_t stride, int count) = 0;

    // A sink whose work on a row needs no other row may have it done on the reader's threads. A
    // reader that does calls prepareRows for runs of rows, at once on several threads and in any
    // order, each writing its rows' bytes (preparedBytesPerRow a row) to `out`; then, band by band
    // in order, takePrepared with the prepared bytes of the band's rows instead of takeBand.
    virtual int64_t preparedBytesPerRow() const { return 0; } // 0: rows go to takeBand
    virtual void prepareRows(const uint8_t* rows, int64_t stride, int count, uint8_t* out) const
    {
        (void)rows, (void)stride, (void)count, (void)out;
    }
    virtual bool takePrepared(const uint8_t* bytes, int count)
    {
        (void)bytes, (void)count;
        return false;
    }
};

// How a streamed reading ended.
enum class StreamResult {
    Done, // every row went to the sink
    NotStreamed, // the file needs the whole-picture reader, which explains what is wrong with it;
                 // bands may have gone to the sink already
    SinkStopped, // the sink refused to go on
};

// Hands bands to a sink on a thread of its own, one at a time, so that the next band can be made
// meanwhile. A band's rows must stay untouched until wait() has returned.
class BandHandOff {
public:
    explicit BandHandOff(RowBandSink& sink)
        : m_sink(sink)
    {
    }
    ~BandHandOff() { wait(); }
    BandHandOff(const BandHandOff&) = delete;
    BandHandOff& operator=(const BandHandOff&) = delete;

    // Waits for the band handed over last; false once the sink has refused one.
    bool wait()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_ok;
    }
    // Hands over a band after waiting for the one before; false when the sink refused one.
    // `prepared`: the band's prepared bytes, for takePrepared (stride unused).
    bool start(const uint8_t* rows, int64_t stride, int count, bool prepared = false);

private:
    RowBandSink& m_sink;
    std::thread m_thread;
    bool m_ok = true;
};

} // namespace pnix
