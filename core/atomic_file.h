#pragma once
// A file written in one piece or not at all: bytes go to a temporary file beside the target,
// which is synced and renamed over the target on commit. The new file keeps the old one's
// permissions and owner, and a save through a symbolic link replaces the file it names. Until then, and on
// any failure, the old file is untouched; a writer destroyed without a successful commit removes its
// temporary file. file_io.h's writeFileAtomically is this writer over one block.
#include "core/byte_io.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pnix {

class AtomicFileWriter final : public ByteWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter() override;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file; on failure shows the system error with the path.
    bool open(const std::string& path);
    // Small writes are gathered; large ones go straight to the file.
    bool write(const void* data, uint64_t n) override;
    // Flushes, syncs, closes and renames over the target. On failure shows the system error with
    // the path (once) and removes the temporary file.
    bool commit();
    // Removes the temporary file without touching the target.
    void abandon();

private:
    bool flush();
    bool fail(int code);

    std::string m_path; // as given, for messages
    std::string m_target; // the file replaced: the path with its symbolic links followed
    std::string m_temp;
    int m_fd = -1;
    bool m_failed = false;
    std::vector<uint8_t> m_buffer;
};

} // namespace pnix
