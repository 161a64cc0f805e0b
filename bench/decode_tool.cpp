// The decoding floors of the thumbnail benchmark, a batch of files a process as the engine's
// workers take them:
//   bench_decode_tool jpeg DENOMINATOR FILE...   each JPEG decoded by libjpeg at 1/DENOMINATOR
//   bench_decode_tool png FILE...                every row of each PNG decoded by libpng
// Prints nothing; exits 1 naming a file that would not decode.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

namespace {

// Decodes a batch of images one after another and throws the pixels away, so a run costs little
// beyond reading and decoding. main picks the decoder from the first argument and stops at the
// first file that fails. Both decoders reuse a single row buffer and turn library errors into a
// false return through setjmp and longjmp. JPEGs are loaded whole into memory first, while PNGs
// are read from the open file as decoding goes on.
struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

// Must not return, as libjpeg counts on error_exit leaving. The cast holds only while manager is
// the first member of JpegFailure, since info->err points at that member.
void onJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->back, 1); }

// A file that cannot be opened gives an empty vector, which libjpeg then rejects as empty input,
// so decodeJpeg returns false.
std::vector<unsigned char> wholeFile(const char* path) {
  std::vector<unsigned char> bytes;
  if (std::FILE* file = std::fopen(path, "rb")) {
    unsigned char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
  }
  return bytes;
}

bool decodeJpeg(const char* path, unsigned denominator) {
  const std::vector<unsigned char> bytes = wholeFile(path);
  jpeg_decompress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = onJpegError;
  std::vector<unsigned char> row;
  if (setjmp(failure.back) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = denominator;
  jpeg_start_decompress(&info);
  // output_width is known only after jpeg_start_decompress and is already scaled: 4000 pixels at
  // 1/8 make 500, or 1500 bytes in RGB.
  row.resize(std::size_t{info.output_width} * info.output_components);
  for (JSAMPROW at = row.data(); info.output_scanline < info.output_height;) jpeg_read_scanlines(&info, &at, 1);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool decodePng(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<unsigned char> row;
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  const int passes = png_set_interlace_handling(png);
  // Applies the expansions asked for above, so it must precede png_get_rowbytes or the row could
  // be too short.
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  const png_uint_32 height = png_get_image_height(png, info);
  // An interlaced PNG takes seven passes, each over the full height; others take one.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  // For jpeg, argv[2] is the denominator, so files start at 3.
  const int first = kind == "jpeg" ? 3 : 2;
  if ((kind != "jpeg" && kind != "png") || argc < first) {
    std::fprintf(stderr, "usage: %s jpeg DENOMINATOR FILE... | png FILE...\n", argv[0]);
    return 2;
  }
  const unsigned denominator = kind == "jpeg" ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  for (int i = first; i < argc; ++i) {
    if (kind == "jpeg" ? decodeJpeg(argv[i], denominator) : decodePng(argv[i])) continue;
    std::fprintf(stderr, "%s: does not decode\n", argv[i]);
    return 1;
  }
  return 0;
}
