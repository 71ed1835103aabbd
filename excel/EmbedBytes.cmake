# Writes OUTPUT, a C++ source holding the bytes of INPUT as
# XLSEmptyBiff8Zip / XLSEmptyBiff8ZipSize.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\nextern const unsigned char XLSEmptyBiff8Zip[] = {${bytes}};\nextern const size_t XLSEmptyBiff8ZipSize = ${size};\n")
