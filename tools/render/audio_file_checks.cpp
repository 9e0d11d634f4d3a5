/*
 * Checks a renderer's input and output files and throws a std::runtime_error that names the file
 * when one will not do. The input is first tested for being there and readable, then its WAV or
 * AIFF header is read directly and the sample bytes it declares are compared with those the file
 * holds. That second check also takes a reader already made for the same file, whose length it
 * tests for every format. The output is refused if it is a directory or read-only, and a last
 * function tells whether two paths lead to one file.
 */
#include "audio_file_checks.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#if JUCE_WINDOWS
#include <io.h>
#endif

namespace audio_file_checks
{
namespace
{
std::string nameOf (const juce::File& f) { return f.getFullPathName().toStdString(); }

// The system's own calls with the file's name as the system spells it: UTF-16 through
// the wide calls on Windows, whose narrow ones take the system's code page, not UTF-8.
#if JUCE_WINDOWS
using FileStatus = struct _stat64;
int statusOf (const juce::File& f, FileStatus& status) { return ::_wstat64 (f.getFullPathName().toWideCharPointer(), &status); }
// Without _O_BINARY the C library would open the file in text mode.
int openForReading (const juce::File& f) { return ::_wopen (f.getFullPathName().toWideCharPointer(), _O_RDONLY | _O_BINARY); }
bool mayWrite (const juce::File& f) { return ::_waccess (f.getFullPathName().toWideCharPointer(), W_OK) == 0; }
std::filesystem::path pathOf (const juce::File& f) { return f.getFullPathName().toWideCharPointer(); }
#else
using FileStatus = struct stat;
int statusOf (const juce::File& f, FileStatus& status) { return ::stat (nameOf (f).c_str(), &status); }
int openForReading (const juce::File& f) { return ::open (nameOf (f).c_str(), O_RDONLY); }
bool mayWrite (const juce::File& f) { return ::access (nameOf (f).c_str(), W_OK) == 0; }
std::filesystem::path pathOf (const juce::File& f) { return nameOf (f); }
#endif

// Never returns, so the code after a call can rely on the condition that was tested.
[[noreturn]] void fail (const juce::File& f, const std::string& what)
{
    throw std::runtime_error (nameOf (f) + ": " + what);
}

// Where a file's sample data starts and how many bytes of it the header declares.
struct SampleData
{
    std::uint64_t start = 0;
    std::uint64_t declaredBytes = 0;
};

// Reads numbers and chunk names at absolute offsets, in any order. Each read sets the position
// itself, and one that passes the end gives false or an empty optional. The size is taken once, at
// construction.
class HeaderReader
{
public:
    explicit HeaderReader (const juce::File& f) : stream (f), size ((std::uint64_t) f.getSize()) {}

    bool opened() const { return stream.openedOk(); }
    std::uint64_t fileSize() const { return size; }

    // Reads `count` bytes at `offset`; false when the file ends first.
    bool read (std::uint64_t offset, void* destination, size_t count)
    {
        return offset + count <= size && stream.setPosition ((juce::int64) offset)
               && stream.read (destination, (int) count) == (int) count;
    }

    std::optional<std::uint32_t> littleEndian32 (std::uint64_t offset)
    {
        unsigned char b[4];
        if (! read (offset, b, 4))
            return std::nullopt;
        // Built by shifts, so the machine's own byte order does not matter: 10 27 00 00 gives
        // 10000. The casts come first because shifting a promoted int by 24 could reach its sign
        // bit.
        return (std::uint32_t) b[0] | (std::uint32_t) b[1] << 8 | (std::uint32_t) b[2] << 16 | (std::uint32_t) b[3] << 24;
    }

    std::optional<std::uint64_t> littleEndian64 (std::uint64_t offset)
    {
        const auto low = littleEndian32 (offset), high = littleEndian32 (offset + 4);
        if (! low || ! high)
            return std::nullopt;
        return (std::uint64_t) *low | (std::uint64_t) *high << 32;
    }

    std::optional<std::uint32_t> bigEndian32 (std::uint64_t offset)
    {
        unsigned char b[4];
        if (! read (offset, b, 4))
            return std::nullopt;
        return (std::uint32_t) b[0] << 24 | (std::uint32_t) b[1] << 16 | (std::uint32_t) b[2] << 8 | (std::uint32_t) b[3];
    }

    std::optional<std::uint16_t> bigEndian16 (std::uint64_t offset)
    {
        unsigned char b[2];
        if (! read (offset, b, 2))
            return std::nullopt;
        return (std::uint16_t) (b[0] << 8 | b[1]);
    }

    bool idAt (std::uint64_t offset, const char* id)
    {
        // Exactly four bytes are compared, without a terminator, so names must be four characters
        // long.
        char b[4];
        return read (offset, b, 4) && std::memcmp (b, id, 4) == 0;
    }

private:
    juce::FileInputStream stream;
    std::uint64_t size;
};

// RIFF/RF64 WAVE: the "data" chunk, whose size an RF64 file keeps in its "ds64" chunk.
std::optional<SampleData> waveData (HeaderReader& file)
{
    const bool rf64 = file.idAt (0, "RF64") || file.idAt (0, "BW64");
    // Filled only if "ds64" comes before "data", since the walk ends at "data". Otherwise the
    // chunk's own 32-bit size is used.
    std::optional<std::uint64_t> ds64Size;

    // Chunks start after the 12 bytes of "RIFF", size and "WAVE". The condition keeps the 8-byte
    // chunk header inside the file.
    for (std::uint64_t pos = 12; pos + 8 <= file.fileSize();)
    {
        const auto size = *file.littleEndian32 (pos + 4);

        // The chunk holds the 64-bit RIFF size first and the data size second: 8 bytes of header
        // plus 8 bytes lead to pos + 16.
        if (file.idAt (pos, "ds64"))
            ds64Size = file.littleEndian64 (pos + 16);
        else if (file.idAt (pos, "data"))
            return SampleData { pos + 8, rf64 && ds64Size ? *ds64Size : size };

        // Chunks are padded to an even length: size 5 moves on by 8 + 5 + 1 = 14. The sum is
        // 64-bit, so a huge size cannot wrap, and pos always grows by at least 8.
        pos += 8 + (std::uint64_t) size + (size & 1);
    }

    return std::nullopt;
}

// AIFF and AIFF-C: frames × channels × sample bytes from "COMM", found after "SSND"'s offset.
std::optional<SampleData> aiffData (HeaderReader& file)
{
    // Both are collected over the whole walk, because COMM and SSND may come in either order.
    std::optional<std::uint64_t> declared, start;

    for (std::uint64_t pos = 12; pos + 8 <= file.fileSize();)
    {
        const auto size = *file.bigEndian32 (pos + 4);

        if (file.idAt (pos, "COMM"))
        {
            // Sample sizes are rounded up to whole bytes: 48000 frames of 2 channels at 24 bits
            // give 48000 × 2 × 3 = 288000 bytes.
            const auto channels = file.bigEndian16 (pos + 8);
            const auto frames = file.bigEndian32 (pos + 10);
            const auto bits = file.bigEndian16 (pos + 14);
            if (channels && frames && bits)
                declared = (std::uint64_t) *frames * *channels * (std::uint64_t) ((*bits + 7) / 8);
        }
        else if (file.idAt (pos, "SSND"))
        {
            // SSND starts with an offset and a block size of 4 bytes each, so samples begin 16
            // bytes after the chunk's start, plus the offset.
            if (const auto offset = file.bigEndian32 (pos + 8))
                start = pos + 16 + *offset;
        }

        pos += 8 + (std::uint64_t) size + (size & 1);
    }

    if (! declared || ! start)
        return std::nullopt;

    return SampleData { *start, *declared };
}
} // namespace

void checkInputFile (const juce::File& input)
{
    FileStatus status;
    if (statusOf (input, status) != 0)
    {
        // ENOTDIR means that a part of the path is a file where a folder is needed, so the input
        // cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR)
            throw std::runtime_error ("cannot find input file " + nameOf (input));
        fail (input, std::string ("cannot reach the input: ") + std::strerror (errno));
    }

    if (S_ISDIR (status.st_mode))
        fail (input, "is a directory, not an audio file");

    // Opening the file shows whether this process may read it, which its status alone does not.
    const int fd = openForReading (input);
    if (fd < 0)
        fail (input, std::string ("cannot open the input: ") + std::strerror (errno));
    ::close (fd);
}

void checkDeclaredLength (const juce::File& input, const juce::AudioFormatReader& reader)
{
    HeaderReader file (input);
    if (! file.opened())
        fail (input, "cannot open the input");

    // Stays empty for other formats, which then get only the two checks of the reader's length.
    std::optional<SampleData> data;
    bool uncompressed = false;

    if ((file.idAt (0, "RIFF") || file.idAt (0, "RF64") || file.idAt (0, "BW64")) && file.idAt (8, "WAVE"))
    {
        uncompressed = true;
        data = waveData (file);
        if (! data)
            fail (input, "holds no audio: the WAV file has no data chunk (cut off after its header?)");
    }
    else if (file.idAt (0, "FORM") && (file.idAt (8, "AIFF") || file.idAt (8, "AIFC")))
    {
        uncompressed = true;
        data = aiffData (file);
        if (! data)
            fail (input, "holds no audio: the AIFF file has no complete COMM and SSND chunks");
    }

    if (data)
    {
        // The comparison keeps the unsigned subtraction from wrapping when the samples would start
        // past the end. More bytes than declared are fine, as other chunks may follow.
        const auto available = file.fileSize() > data->start ? file.fileSize() - data->start : 0;

        if (data->declaredBytes > available)
            fail (input, "is truncated or damaged: its header declares " + std::to_string (data->declaredBytes)
                             + " bytes of samples, but only " + std::to_string (available) + " follow in the file");
    }

    if (reader.lengthInSamples <= 0)
        fail (input, "holds no audio samples");

    // No compressed stream carries more than a few thousand samples per byte, even of
    // silence; a longer declared length is a damaged header.
    const auto plausible = (juce::int64) file.fileSize() * (uncompressed ? 8 : 16384);
    // For WAV and AIFF the limit is 8 samples per byte, one bit each: a file of 1000 bytes may
    // declare 8000. Other formats may declare 16384 per byte.
    if (reader.lengthInSamples > plausible)
        fail (input, "is damaged: it declares " + std::to_string (reader.lengthInSamples) + " samples in "
                         + std::to_string (file.fileSize()) + " bytes");
}

void checkOutputFile (const juce::File& output)
{
    if (output.isDirectory())
        fail (output, "is a directory; give OUTPUT as a file name");

    // Root may write anywhere, but a file whose owner took every write permission away is
    // still not one to replace.
    FileStatus status;
    // A file that does not exist yet passes, since its status cannot be read. Mode 0444 is refused
    // even where the system would allow the write.
    if (statusOf (output, status) == 0 && ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ! mayWrite (output)))
        fail (output, "is read-only; refusing to replace it");
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    std::error_code ec;
    // When both exist the system compares the files themselves, so hard links and different
    // spellings of a path are recognised. Otherwise only the paths can be compared, after
    // following a link.
    if (std::filesystem::exists (pathOf (a), ec) && std::filesystem::exists (pathOf (b), ec))
        return std::filesystem::equivalent (pathOf (a), pathOf (b), ec);
    return a.getLinkedTarget() == b.getLinkedTarget();
}
} // namespace audio_file_checks
