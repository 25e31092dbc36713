# Writes a file as a C++ source of constant data, bytes kept exactly:
#   cmake -DINPUT=f -DOUTPUT=f.cpp -DNAMESPACE=ns -DNAME=fn -DKIND=text|bytes [-DHEADER=h] -P embed_file.cmake
# KIND text defines `std::string_view ns::fn() noexcept`, KIND bytes
# `std::span<const std::uint8_t> ns::fn() noexcept`.
cmake_minimum_required(VERSION 3.25)
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
if(KIND STREQUAL "text")
  set(accessor "std::string_view ${NAME}() noexcept { return {reinterpret_cast<const char*>(kBytes), ${size}}; }")
elseif(KIND STREQUAL "bytes")
  set(accessor "std::span<const std::uint8_t> ${NAME}() noexcept { return {kBytes, ${size}}; }")
else()
  message(FATAL_ERROR "embed_file: KIND must be text or bytes, not '${KIND}'")
endif()
set(include_line "")
if(HEADER)
  set(include_line "#include <${HEADER}>\n")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
${include_line}#include <cstdint>
#include <span>
#include <string_view>

namespace ${NAMESPACE} {
namespace {
// One byte more than the file: text stays NUL-terminated, and an empty file
// still gives a valid array.
alignas(8) constexpr std::uint8_t kBytes[${size} + 1] = {
    ${bytes}0x00};
}  // namespace
${accessor}
}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
