#pragma once
// Writes an RGB picture as a JPEG file with libjpeg.
#include <cstdint>
#include <string>

// rgb: height rows of width × 3 bytes, `stride` bytes apart. The file is
// written beside the target and renamed over it, so an older one stays whole
// on failure. Raises Exception "Cannot write \"<file>\": <reason>".
void WriteJpegFile(const std::string& fileName, const uint8_t* rgb, int width, int height, int stride,
                   int quality);
