# Version information (from project(VERSION)) and, for executables, the
# application manifest, compiled into a Windows target.
#   tp_version_resource(TARGET DESCRIPTION [FILE_NAME])
# The copyright line and its holder, from LICENSE.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE TP_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+ " "" TP_COMPANY "${TP_COPYRIGHT}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
function(tp_version_resource target description)
  get_target_property(type ${target} TYPE)
  set(TP_TARGET ${target})
  set(TP_FILE_DESCRIPTION "${description}")
  set(dir ${CMAKE_BINARY_DIR}/resources/${target})
  if(type STREQUAL "EXECUTABLE")
    set(TP_FILE_NAME ${target}.exe)
    set(TP_FILE_TYPE VFT_APP)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/app.manifest ${dir}/app.manifest @ONLY)
    # 1 and 24: the manifest a process is created with.
    set(TP_MANIFEST_LINE "1 24 \"${dir}/app.manifest\"")
    # The programs' icon: the first icon group, which the shell shows.
    set(TP_ICON_LINE "100 ICON \"${CMAKE_SOURCE_DIR}/packaging/timeprovider.ico\"")
    # One copy runs per log-on, and a terminal server holds many: the programs say
    # they need none of its compatibility shims (MSVC's linker says so by default).
    if(MINGW)
      target_link_options(${target} PRIVATE -Wl,--tsaware)
    endif()
  else()
    set(TP_FILE_NAME ${ARGV2})
    set(TP_FILE_TYPE VFT_DLL)
    set(TP_MANIFEST_LINE "")
    set(TP_ICON_LINE "")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/packaging/version.rc.in ${dir}/version.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/version.rc)
  # The resource compiler's inputs beside the script, which no dependency scan finds.
  if(type STREQUAL "EXECUTABLE")
    set_source_files_properties(${dir}/version.rc PROPERTIES OBJECT_DEPENDS
      "${dir}/app.manifest;${CMAKE_SOURCE_DIR}/packaging/timeprovider.ico")
  endif()
endfunction()
