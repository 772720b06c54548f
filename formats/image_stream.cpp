#include "formats/image_stream.h"

#include "core/allocator.h"
#include "core/atomic_file.h"
#include "core/file_io.h"
#include "formats/png.h"
#include "formats/row_bands.h"
#include "formats/tiff_reader.h"
#include "formats/tiff_writer.h"
#include "platform/services.h"

#include <span>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pnix {
namespace {

// Messages are held back while streaming: the document's path explains failures.
class Silence {
public:
    Silence()
        : m_previous(platform::installServices({}))
    {
    }
    ~Silence() { platform::installServices(m_previous); }
    Silence(const Silence&) = delete;
    Silence& operator=(const Silence&) = delete;

private:
    platform::Services m_previous;
};

// The bytes of a file, mapped read-only: the page cache is read in place, and nothing is copied
// or zeroed first. (A file that another program cuts short while it is mapped would end the
// process with SIGBUS; the command line's conversions accept that, as other tools that map do.)
class MappedFile {
public:
    ~MappedFile()
    {
        if (m_data)
            ::munmap(m_data, m_size);
    }
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool open(const std::string& path)
    {
        const int fd = openFileForReading(path);
        if (fd < 0)
            return false;
        struct stat st { };
        // Files longer than a block are refused by the whole-file reader: leave them to it.
        if (::fstat(fd, &st) == 0 && st.st_size > 0 && uint64_t(st.st_size) <= kMaxBlockBytes) {
            void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                m_data = p;
                m_size = size_t(st.st_size);
            }
        }
        ::close(fd);
        return m_data != nullptr;
    }
    std::span<const uint8_t> bytes() const { return { static_cast<const uint8_t*>(m_data), m_size }; }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};

enum class Kind { Other, Tiff, Png };

Kind kindOf(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    return ext == ".tif" || ext == ".tiff" ? Kind::Tiff : ext == ".png" ? Kind::Png : Kind::Other;
}

} // namespace

bool convertImageFileStreamed(const std::string& in, const std::string& out)
{
    const Kind from = kindOf(in), to = kindOf(out);
    if (from == Kind::Other || to == Kind::Other)
        return false;
    Silence silence;
    MappedFile file;
    if (!file.open(in))
        return false;
    AtomicFileWriter writer;
    if (!writer.open(out))
        return false;
    TiffBandWriter tiff(writer, true);
    PngBandWriter png(writer);
    RowBandSink& sink = to == Kind::Tiff ? static_cast<RowBandSink&>(tiff) : png;
    const StreamResult read
        = from == Kind::Tiff ? streamTiff(file.bytes(), sink) : streamPng(file.bytes(), sink);
    const bool written = to == Kind::Tiff ? tiff.complete() : png.finish();
    if (read != StreamResult::Done || !written || !writer.commit()) {
        writer.abandon();
        return false;
    }
    return true;
}

} // namespace pnix
