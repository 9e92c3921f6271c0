# The Windows release binaries (the launcher and its two modules): version information, their
# debug information kept beside them, and an Authenticode signature. Included by the top
# CMakeLists.txt for the Windows build.
#
#   corvanta_windows_binary(TARGET DESCRIPTION TEXT [MANIFEST FILE.in])
#
# gives TARGET a VERSIONINFO resource (the project's version; CORVANTA_PRODUCT_NAME,
# CORVANTA_COMPANY_NAME, CORVANTA_COPYRIGHT and DESCRIPTION) and, with MANIFEST, an application
# manifest (resource 1 of type RT_MANIFEST) configured from FILE.in. After every link the debug
# information moves into FILE.debug beside the binary (objcopy --only-keep-debug), the binary is
# stripped and names that file in its .gnu_debuglink section (which gdb follows), and, when
# CORVANTA_SIGN_CERT and CORVANTA_SIGN_KEY are set, it is signed (cmake/windows-sign).

set(CORVANTA_PRODUCT_NAME "Corvanta" CACHE STRING "Product name in the Windows version information")
set(CORVANTA_COMPANY_NAME "Corvanta" CACHE STRING
    "Company name in the Windows version information")
set(CORVANTA_COPYRIGHT "Copyright 2026 The Corvanta launcher authors" CACHE STRING
    "Copyright notice in the Windows version information")
set(CORVANTA_SIGN_CERT "" CACHE FILEPATH
    "Code-signing certificate (PEM or DER, with its chain) for the Windows binaries; empty: unsigned")
set(CORVANTA_SIGN_KEY "" CACHE FILEPATH "Private key of CORVANTA_SIGN_CERT (PEM or DER)")
set(CORVANTA_SIGN_KEY_PASSWORD_FILE "" CACHE FILEPATH
    "File holding the password of an encrypted CORVANTA_SIGN_KEY; empty: the key is not encrypted")
set(CORVANTA_SIGN_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamping service for the signatures; empty: no time stamp")
if(CORVANTA_SIGN_CERT OR CORVANTA_SIGN_KEY)
  if(NOT CORVANTA_SIGN_CERT OR NOT CORVANTA_SIGN_KEY)
    message(FATAL_ERROR "CORVANTA_SIGN_CERT and CORVANTA_SIGN_KEY go together")
  endif()
  find_program(CORVANTA_OSSLSIGNCODE osslsigncode REQUIRED)
endif()

# The version for VERSIONINFO's four numbers.
foreach(part MAJOR MINOR PATCH)
  if(NOT PROJECT_VERSION_${part})
    set(PROJECT_VERSION_${part} 0)
  endif()
endforeach()

# A text for a resource script's string: a quote is doubled there.
function(corvanta_rc_string out text)
  string(REPLACE "\"" "\"\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(corvanta_windows_binary target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;MANIFEST" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(windows_file_type VFT_APP)
    set(windows_file_name ${output_name}${CMAKE_EXECUTABLE_SUFFIX})
  else()
    set(windows_file_type VFT_DLL)
    set(windows_file_name ${output_name}${CMAKE_SHARED_MODULE_SUFFIX})
  endif()
  set(windows_internal_name ${output_name})
  corvanta_rc_string(windows_product "${CORVANTA_PRODUCT_NAME}")
  corvanta_rc_string(windows_company "${CORVANTA_COMPANY_NAME}")
  corvanta_rc_string(windows_copyright "${CORVANTA_COPYRIGHT}")
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/windows-resources)
  set(windows_manifest_resource "")
  if(ARG_MANIFEST)
    # XML text: the description goes in as it is given, so it must hold no markup characters.
    if(ARG_DESCRIPTION MATCHES "[<>&]")
      message(FATAL_ERROR "${target}: DESCRIPTION must hold no <, > or &")
    endif()
    set(windows_description "${ARG_DESCRIPTION}")
    configure_file(${ARG_MANIFEST} ${generated}/${output_name}.manifest @ONLY)
    set(windows_manifest_resource
        "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${generated}/${output_name}.manifest\"")
  endif()
  corvanta_rc_string(windows_description "${ARG_DESCRIPTION}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/version.rc.in
                 ${generated}/${output_name}-version.rc @ONLY)
  target_sources(${target} PRIVATE ${generated}/${output_name}-version.rc)
  if(ARG_MANIFEST)
    set_source_files_properties(${generated}/${output_name}-version.rc TARGET_DIRECTORY ${target}
      PROPERTIES OBJECT_DEPENDS ${generated}/${output_name}.manifest)
  endif()

  # Windows 7 (6.1) is the oldest system the manifest names, and every function the binaries
  # import is there (those of later systems are looked up at run time).
  target_link_options(${target} PRIVATE
    -Wl,--major-subsystem-version,6,--minor-subsystem-version,1
    -Wl,--major-os-version,6,--minor-os-version,1)

  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file}
    VERBATIM)
  if(CORVANTA_SIGN_CERT)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_SOURCE_DIR}/cmake/windows-sign ${CORVANTA_OSSLSIGNCODE} ${file}
              ${CORVANTA_SIGN_CERT} ${CORVANTA_SIGN_KEY} "${ARG_DESCRIPTION}"
              "${CORVANTA_SIGN_KEY_PASSWORD_FILE}" "${CORVANTA_SIGN_TIMESTAMP_URL}"
      VERBATIM)
  endif()
endfunction()
