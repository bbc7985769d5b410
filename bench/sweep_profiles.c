/* The colour profiles of the sweep's pictures (bench/sweep.sh), made with lcms:
 *   wide.icc   ProPhoto-like primaries, gamma 1.8
 *   adobe.icc  Adobe RGB-like primaries, gamma 2.2
 *   srgb.icc   lcms's sRGB
 *   wide-tables.icc  wide.icc with its tone curve as a table of 32767 points: over
 *              64 KB, so that a JPEG carries it in two segments, and within what
 *              lcms, which gives the sweep's reference, takes (it builds no
 *              transform from a curve of 32768 points or more)
 *   cmyk.icc   a print profile of lookup tables (a 17-point CMYK table: over 0.5 MB),
 *              inks that print darker and warmer than the plain formula
 *   grey.icc   a grey profile, gamma 2.2
 *   lab.icc    a colour-space profile whose data are Lab: three samples, but no RGB
 *
 *   sweep_profiles FOLDER */
#include <lcms2.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

static int save(cmsHPROFILE profile, const char* folder, const char* name)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    const int ok = profile && cmsSaveProfileToFile(profile, path);
    if (profile)
        cmsCloseProfile(profile);
    if (!ok)
        fprintf(stderr, "sweep_profiles: cannot write %s\n", path);
    return ok ? 0 : 1;
}

static void describe(cmsHPROFILE profile, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(NULL, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsWriteTag(profile, cmsSigCopyrightTag, mlu);
    cmsMLUfree(mlu);
}

/* A gamma curve: the formula, or a table of `points` values where points > 0. */
static cmsToneCurve* gammaCurve(double gamma, int points)
{
    if (points <= 0)
        return cmsBuildGamma(NULL, gamma);
    static cmsUInt16Number values[65530];
    for (int i = 0; i < points; ++i)
        values[i] = (cmsUInt16Number)(pow(i / (points - 1.0), gamma) * 65535.0 + 0.5);
    return cmsBuildTabulatedToneCurve16(NULL, points, values);
}

static cmsHPROFILE rgb(const char* name, double rx, double ry, double gx, double gy, double bx, double by,
                       double whiteTemp, double gamma, int points)
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, whiteTemp);
    const cmsCIExyYTRIPLE primaries = {{rx, ry, 1}, {gx, gy, 1}, {bx, by, 1}};
    cmsToneCurve* curve = gammaCurve(gamma, points);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    describe(profile, name);
    return profile;
}

static cmsHTRANSFORM toLab, fromLab;

static int inkToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* unused)
{
    (void)unused;
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    const double rgb[3] = {(1 - pow(c, 0.75)) * (1 - pow(k, 0.75)) * 0.96,
                           (1 - pow(m, 0.75)) * (1 - pow(k, 0.75)) * 0.93,
                           (1 - pow(y, 0.75)) * (1 - pow(k, 0.75)) * 0.88};
    cmsCIELab lab;
    cmsDoTransform(toLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

static int labToInk(const cmsUInt16Number in[], cmsUInt16Number out[], void* unused)
{
    (void)unused;
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(fromLab, &lab, rgb, 1);
    double r = rgb[0] / 0.96, g = rgb[1] / 0.93, b = rgb[2] / 0.88;
    r = r > 1 ? 1 : r < 0 ? 0 : r;
    g = g > 1 ? 1 : g < 0 ? 0 : g;
    b = b > 1 ? 1 : b < 0 ? 0 : b;
    double k = 1 - fmax(r, fmax(g, b));
    const double keep = 1 - k;
    double ink[4] = {keep > 0 ? 1 - r / keep : 0, keep > 0 ? 1 - g / keep : 0, keep > 0 ? 1 - b / keep : 0, k};
    for (int i = 0; i < 4; ++i)
        out[i] = (cmsUInt16Number)(pow(ink[i] < 0 ? 0 : ink[i], 1 / 0.75) * 65535.0 + 0.5);
    return 1;
}

static void table(cmsHPROFILE profile, cmsTagSignature tag, int in, int out, int points, cmsSAMPLER16 sampler)
{
    cmsPipeline* pipeline = cmsPipelineAlloc(NULL, in, out);
    cmsStage* clut = cmsStageAllocCLut16bit(NULL, points, in, out, NULL);
    cmsStageSampleCLut16bit(clut, sampler, NULL, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(NULL, in, NULL));
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(NULL, out, NULL));
    cmsWriteTag(profile, tag, pipeline);
    cmsPipelineFree(pipeline);
}

static cmsHPROFILE cmyk(void)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(NULL);
    toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    fromLab = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(NULL);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    describe(profile, "Print inks (sweep)");
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    table(profile, cmsSigAToB0Tag, 4, 3, 17, inkToLab);
    table(profile, cmsSigBToA0Tag, 3, 4, 33, labToInk);
    cmsDeleteTransform(toLab);
    cmsDeleteTransform(fromLab);
    return profile;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: sweep_profiles FOLDER\n");
        return 2;
    }
    int failed = 0;
    failed |= save(rgb("ProPhoto-like (sweep)", 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 5003, 1.8, 0),
                   argv[1], "wide.icc");
    failed |= save(rgb("ProPhoto-like, tables (sweep)", 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 5003, 1.8,
                       32767),
                   argv[1], "wide-tables.icc");
    failed |= save(rgb("Adobe RGB-like (sweep)", 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 6504, 563.0 / 256.0, 0), argv[1],
                   "adobe.icc");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    describe(srgb, "sRGB (sweep)");
    failed |= save(srgb, argv[1], "srgb.icc");
    failed |= save(cmyk(), argv[1], "cmyk.icc");
    cmsToneCurve* gamma = cmsBuildGamma(NULL, 2.2);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    describe(grey, "Grey 2.2 (sweep)");
    failed |= save(grey, argv[1], "grey.icc");
    cmsHPROFILE lab = cmsCreateLab4Profile(NULL);
    cmsSetDeviceClass(lab, cmsSigColorSpaceClass);
    describe(lab, "Lab space (sweep)");
    failed |= save(lab, argv[1], "lab.icc");
    return failed;
}
