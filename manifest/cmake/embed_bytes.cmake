# Writes a binary file as a C++ source of constant bytes:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=symbol -P embed_bytes.cmake
# defines velko::embedded::NAME() returning a std::span over the bytes.
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" digits)
math(EXPR count "${digits} / 2")
string(REGEX REPLACE "(..)" "0x\\1," content "${content}")
string(REGEX REPLACE "((0x..,){20})" "\\1\n    " content "${content}")
file(WRITE "${OUTPUT}.tmp"
"// Written by the build from ${INPUT}; do not edit.
#include <cstdint>
#include <span>

namespace velko::embedded {
namespace {
alignas(8) constexpr std::uint8_t kBytes[${count}] = {
    ${content}};
}  // namespace
std::span<const std::uint8_t> ${NAME}() noexcept { return kBytes; }
}  // namespace velko::embedded
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
