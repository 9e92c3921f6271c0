# Writes OUTPUT, a C++ source that holds the file INPUT as `const uint8_t SYMBOL[]` with its length
# in `const size_t SYMBOLSize`, both declared in gui/embedded_assets.h. Run by the build whenever
# the file changes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line keeps the generated source readable.
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 sixteen_bytes)
string(REGEX REPLACE "(${sixteen_bytes})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${name} by gui/embed_assets.cmake.\n"
"#include \"gui/embedded_assets.h\"\n\n"
"const uint8_t ${SYMBOL}[] = {\n    ${bytes}};\n"
"const size_t ${SYMBOL}Size = ${size};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
