# Turns a text file into a C++ source defining `std::string_view NAME()` in
# namespace velko, as a byte array so that any content survives unchanged.
# Usage: cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=function -DHEADER=h -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  "
       bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <${HEADER}>\n\n"
  "namespace velko {\nnamespace {\n"
  "constexpr unsigned char kBytes[] = {\n  ${bytes}0x00};\n"
  "}  // namespace\n\n"
  "std::string_view ${NAME}() noexcept { return {reinterpret_cast<const char*>(kBytes), ${size}}; }\n\n"
  "}  // namespace velko\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
