# Turns a text file into a C++ source that defines it as constant data:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P embed_text.cmake
# The bytes are written as a character array so any content (quotes,
# backslashes, ")\"" sequences) survives unchanged.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('[^']*',){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}"
"// Generated from ${INPUT}; do not edit.
#include <cstddef>
#include <string_view>

namespace fw::detail {
namespace {
constexpr char kData[${size} + 1] = {
  ${bytes}'\\0'};
}  // namespace
std::string_view ${SYMBOL}() noexcept { return {kData, ${size}}; }
}  // namespace fw::detail
")
