/* Every warning libjpeg gives while it decodes a whole JPEG, one a line (djpeg shows only
 * the first); an error as "error: ..." with exit status 1. The sweep (bench/sweep.py)
 * damages a JPEG until libjpeg gives exactly the warning it wants.
 *
 *   sweep_jpeg_warnings FILE */
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

static void warn(j_common_ptr cinfo, int level)
{
    char text[JMSG_LENGTH_MAX];
    if (level < 0) {
        cinfo->err->format_message(cinfo, text);
        printf("%s\n", text);
    }
}

static void fail(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    printf("error: %s\n", text);
    exit(1);
}

int main(int argc, char** argv)
{
    FILE* file = argc == 2 ? fopen(argv[1], "rb") : NULL;
    if (!file) {
        fprintf(stderr, "usage: sweep_jpeg_warnings FILE\n");
        return 2;
    }
    struct jpeg_decompress_struct cinfo;
    struct jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    err.emit_message = warn;
    err.error_exit = fail;
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE,
                                                cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, row, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    fclose(file);
    return 0;
}
