// The media probe on damaged media: open the bytes, read the facts, decode
// pictures, copy them, seek back and decode again.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bitmap.h"
#include "platform/media/probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes stay in memory: a memory file opened through its descriptor.
    const int fd = memfd_create("tessary-fuzz-media", MFD_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    {
        tessary::Probe probe;
        if (probe.Open("/proc/self/fd/" + std::to_string(fd))) {
            // A damaged header may leave a video stream without a known
            // picture size: then both sides read 0, never half a size, and
            // what follows must cope with it.
            const tessary::MediaFacts& facts = probe.Facts();
            if (facts.hasVideo() && (facts.width > 0) != (facts.height > 0)) __builtin_trap();
            tessary::BgrBitmap picture;
            for (int i = 0; i < 8 && probe.DecodeNextFrame(); ++i) {
                probe.CopyPicture(picture);
                probe.CopyPicture(picture, 64, 48);
            }
            if (probe.SeekToStart()) probe.DecodeNextFrame();
            probe.Close();
        }
    }
    close(fd);
    return 0;
}
