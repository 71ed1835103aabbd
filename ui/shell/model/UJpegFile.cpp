/*
 * Compresses the picture row by row into a ".part" file and renames it to the target once all of
 * it is written. libjpeg reports fatal errors through OnJpegError, which jumps back into
 * WriteJpegFile, where they become an Exception.
 */
#include "UJpegFile.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "core/UException.h"

namespace {

struct TJpegError {
  // Must stay the first member: OnJpegError casts libjpeg's pointer to it back to the whole
  // struct.
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<TJpegError*>(info->err);
  (*info->err->format_message)(info, error->Message);
  // libjpeg's own handler would end the process, and error_exit must not return to the library,
  // hence the jump.
  std::longjmp(error->Jump, 1);
}

}  // namespace

void WriteJpegFile(const std::string& fileName, const uint8_t* rgb, int width, int height, int stride,
                   int quality) {
  if (width <= 0 || height <= 0) throw Exception("Cannot write \"" + fileName + "\": the picture is empty");
  const std::string temp = fileName + ".part";
  FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) throw Exception("Cannot write \"" + fileName + "\": " + std::strerror(errno));
  jpeg_compress_struct info{};
  TJpegError error{};
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = &OnJpegError;
  // Answers 0 when first called and 1 after a jump. It stands before the first libjpeg call that
  // can fail, and out and temp keep their values because they are not changed after it.
  if (setjmp(error.Jump)) {
    jpeg_destroy_compress(&info);
    std::fclose(out);
    std::remove(temp.c_str());
    throw Exception("Cannot write \"" + fileName + "\": " + error.Message);
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The stride is in bytes: with 12, row 2 starts at byte 24. The cast is needed because
    // JSAMPROW is not const; the row is only read.
    JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(info.next_scanline) * size_t(stride));
    // Advances next_scanline, which ends the loop.
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Flushing brings out a late write error, such as a full disk, before the rename can replace the
  // older file.
  const bool written = std::fflush(out) == 0 && !std::ferror(out);
  std::fclose(out);
  if (!written || std::rename(temp.c_str(), fileName.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temp.c_str());
    throw Exception("Cannot write \"" + fileName + "\": " + reason);
  }
}
