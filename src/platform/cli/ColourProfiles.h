#pragma once
// Colour profiles for our tools: the sRGB profile pixels are converted to where an output
// cannot carry the source's own profile, made by lcms itself (no file of another program
// is needed), and transforms from a picture's profile to it.
#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform::cli::colour {

// The sRGB profile as ICC bytes.
inline const std::string& srgbProfile()
{
    static const std::string bytes = [] {
        std::string out;
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsUInt32Number size = 0;
        if (srgb && cmsSaveProfileToMem(srgb, nullptr, &size) && size > 0) {
            out.resize(size);
            if (!cmsSaveProfileToMem(srgb, out.data(), &size))
                out.clear();
        }
        if (srgb)
            cmsCloseProfile(srgb);
        return out;
    }();
    return bytes;
}

struct TransformFree {
    void operator()(void* t) const
    {
        if (t)
            cmsDeleteTransform(t);
    }
};
using Transform = std::unique_ptr<void, TransformFree>;

// A transform of pixels in `inputFormat` (an lcms TYPE_..._16, say) described by the ICC
// profile `icc` to 8-bit sRGB (R, G, B); null when the profile cannot be read or does not
// describe such pixels.
inline Transform toSrgb(const void* icc, std::uint32_t size, cmsUInt32Number inputFormat)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(icc, size);
    if (!in)
        return nullptr;
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = out ? cmsCreateTransform(in, inputFormat, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0) : nullptr;
    cmsCloseProfile(in);
    if (out)
        cmsCloseProfile(out);
    return Transform(t);
}

} // namespace platform::cli::colour
