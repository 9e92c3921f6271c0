# Writes OUTPUT, a C++ source that holds the PEM files of CERT_DIR as text, in the order of their
# file names. Run by the build whenever a certificate changes.
file(GLOB pem_files "${CERT_DIR}/*.pem")
list(SORT pem_files)
set(entries "")
foreach(pem_file IN LISTS pem_files)
  file(READ "${pem_file}" pem)
  get_filename_component(name "${pem_file}" NAME)
  string(APPEND entries "    // ${name}\n    R\"PEM(${pem})PEM\",\n")
endforeach()
list(LENGTH pem_files count)
file(WRITE "${OUTPUT}.tmp"
"// Generated from net/certs/*.pem by net/embed_certificates.cmake.\n"
"#include \"net/built_in_certificates.h\"\n\n"
"const char* const kBuiltInCertificates[] = {\n${entries}};\n"
"const int kBuiltInCertificateCount = ${count};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
