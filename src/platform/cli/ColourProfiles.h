#pragma once
// Colour profiles for our tools: the sRGB profile pixels are converted to where an output
// cannot carry the source's own profile, made by lcms itself (no file of another program
// is needed), and transforms from a picture's profile to it.
#include <lcms2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::cli::colour {

// A profile as ICC bytes (empty when lcms cannot save it), closing it.
inline std::string saved(cmsHPROFILE profile)
{
    std::string out;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        out.resize(size);
        if (!cmsSaveProfileToMem(profile, out.data(), &size))
            out.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    return out;
}

// The sRGB profile as ICC bytes.
inline const std::string& srgbProfile()
{
    static const std::string bytes = saved(cmsCreate_sRGBProfile());
    return bytes;
}

// An RGB profile of a tone curve of exponent `gamma` (the one that turns stored values
// into light) and these chromaticities (x, y of the white point, red, green and blue),
// as ICC bytes; empty when lcms cannot make one of them.
inline std::string gammaProfile(double gamma, const std::array<double, 8>& xy)
{
    const cmsCIExyY white{xy[0], xy[1], 1.0};
    const cmsCIExyYTRIPLE primaries{{xy[2], xy[3], 1.0}, {xy[4], xy[5], 1.0}, {xy[6], xy[7], 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = curve ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr;
    if (curve)
        cmsFreeToneCurve(curve);
    return saved(profile);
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
