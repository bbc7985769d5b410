#pragma once
// What a picture job holds in memory, for the app's batch and our tools alike: one figure a
// pixel and one share of the machine, so that what the batch reserves for a job is what
// its tool then holds to. Plain C++, so that the command-line tools share it with the app.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include <unistd.h>

namespace platform::memory {

// At most this many pixels a side, in the app's decoding and in our tools.
inline constexpr std::uint64_t MaxSide = 65535;

// Every picture a job holds counts at ImageMagick Q16's size: four 16-bit samples a pixel,
// and a fifth for the black of CMYK (the app's pictures take at most as much).
inline constexpr std::uint64_t BytesPerPixel = 10;

// This machine's memory (2 GB where it cannot be told).
inline std::uint64_t machineMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t(2) << 30;
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

// The most one job may hold: half of the machine's memory. A picture whose job needs more
// is refused as too large for this computer.
inline std::uint64_t machineShare()
{
    return machineMemory() / 2;
}

// What the batch's jobs may hold together: a quarter of the machine's memory, at least
// 1 GB (within the machine's share). A job that needs more runs alone.
inline std::uint64_t batchBudget()
{
    return std::max(machineMemory() / 4, std::min(std::uint64_t(1) << 30, machineShare()));
}

struct Pixels {
    std::uint64_t width = 0, height = 0;
    std::uint64_t count() const { return width * height; }
};

// The canvas a picture of `size` takes when turned clockwise by `degrees` (0 .. 359): the
// right angles keep or swap its sides, any other enlarges it to hold the turned picture.
inline Pixels turned(Pixels size, int degrees)
{
    if (degrees % 180 == 0)
        return size;
    if (degrees % 90 == 0)
        return {size.height, size.width};
    const double radians = double(degrees) * 3.14159265358979323846 / 180.0;
    const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
    const double w = double(size.width), h = double(size.height);
    return {std::uint64_t(std::ceil(w * c + h * s)) + 2, std::uint64_t(std::ceil(w * s + h * c)) + 2};
}

// The picture a job makes of one of `source`: resampled to `resample` where it is given
// (not 0 x 0), then turned by `degrees`.
inline Pixels made(Pixels source, Pixels resample, int degrees)
{
    return turned(resample.count() > 0 ? resample : source, degrees);
}

// How many pictures of the made size an output format holds at once beside the one made,
// writing it and reading it back: a flattened copy for the formats without transparency,
// a whole decoding for the formats whose headers alone do not tell a good file, and the
// copies the PSD, JPEG 2000 and PICT coders take of their own (as measured with
// ImageMagick 6.9). `format` is our tools' word ("png"), or "" for a format decided by
// the source.
inline std::uint64_t copiesFor(std::string_view format)
{
    if (format == "png" || format == "jpeg" || format == "bmp" || format == "ico")
        return 1;
    if (format == "psd")
        return 3;
    if (format == "jp2")
        return 4;
    if (format == "pict" || format.empty())
        return 5;
    return 2;
}

// What a job holds at once at its largest: the picture it reads, the picture it makes,
// and the copies its output's format needs, each at BytesPerPixel.
inline std::uint64_t jobBytes(Pixels source, Pixels madeSize, std::string_view format)
{
    return BytesPerPixel * (source.count() + (1 + copiesFor(format)) * madeSize.count());
}

// The hard ceiling of a job's tool (its memory word, its process limit, ImageMagick's limits)
// for a job estimated at `estimate`: the estimate paces the batch, the ceiling only guards
// against what no estimate foresees (an upright or colour-converted copy, a coder's own
// buffers), so it stands well above it: twice the estimate and a fixed margin, within
// `most` (the machine's share).
inline constexpr std::uint64_t CeilingMargin = std::uint64_t(256) << 20;
inline std::uint64_t ceilingFor(std::uint64_t estimate, std::uint64_t most)
{
    return std::min(most, 2 * estimate + CeilingMargin);
}

// Whole megabytes, rounded up: "58 MB".
inline std::string megabytes(std::uint64_t bytes)
{
    return std::to_string((bytes + (std::uint64_t(1) << 20) - 1) >> 20) + " MB";
}

// Why a job that needs `need` for a picture of `source` never runs here, where one job may
// hold at most `most`: the same words in the app and in our tools.
inline std::string tooLargeReason(Pixels source, std::uint64_t need, std::uint64_t most)
{
    return "too large for this computer: " + std::to_string(source.width) + " x " + std::to_string(source.height)
        + " pixels need " + megabytes(need) + ", the most is " + megabytes(most);
}

} // namespace platform::memory
