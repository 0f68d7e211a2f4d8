# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=identifier -P embed.cmake
# Writes a C++ source that holds INPUT's bytes as the std::string_view
# q::NAME (declared in script_template.h).
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(from "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
     "// Made from ${from} at build time: edit that file instead.\n"
     "#include \"script_template.h\"\n\n"
     "namespace q {\n\n"
     "namespace {\n"
     "const char bytes[] = {${bytes}0};\n"
     "}  // namespace\n\n"
     "const std::string_view ${NAME}(bytes, sizeof bytes - 1);\n\n"
     "}  // namespace q\n")
