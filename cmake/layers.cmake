# The layers, from cmake/layers.txt: TP_LAYERS (bottom up) and for each layer L
# TP_LAYER_FOLDER_L, TP_LAYER_HEADER_L (empty for none), TP_LAYER_SEES_L (the layers
# it sees directly) and TP_LAYER_CODE_L (portable, both or win32).
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/layers.txt tp_layer_lines REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/layers.txt)
set(TP_LAYERS "")
foreach(line IN LISTS tp_layer_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(LENGTH fields count)
  if(NOT count EQUAL 5)
    message(FATAL_ERROR "cmake/layers.txt: not five fields: ${line}")
  endif()
  list(GET fields 0 name)
  list(GET fields 1 TP_LAYER_FOLDER_${name})
  list(GET fields 2 header)
  list(GET fields 3 sees)
  list(GET fields 4 TP_LAYER_CODE_${name})
  if(header STREQUAL "-")
    set(header "")
  endif()
  set(TP_LAYER_HEADER_${name} ${header})
  if(sees STREQUAL "-")
    set(sees "")
  endif()
  string(REPLACE "," ";" TP_LAYER_SEES_${name} "${sees}")
  foreach(below IN LISTS TP_LAYER_SEES_${name})
    if(NOT below IN_LIST TP_LAYERS)
      message(FATAL_ERROR "cmake/layers.txt: ${name} sees ${below}, which is not below it")
    endif()
  endforeach()
  if(NOT TP_LAYER_CODE_${name} MATCHES "^(portable|both|win32)$")
    message(FATAL_ERROR "cmake/layers.txt: ${name}: portable, both or win32, not ${TP_LAYER_CODE_${name}}")
  endif()
  list(APPEND TP_LAYERS ${name})
endforeach()

# Each library sees its own folder and, through what it links, the layers below it;
# nothing else. Includes name the folder ("timecalc/calendar.h"), so every target
# gets an include root of its own that holds just its folder's headers: an upward
# include finds no such file and does not compile.
#
# The headers there are links to the sources, or copies where the system refuses
# links (Windows without the right to make them); a copy is made anew whenever its
# header changes, since the header is then a dependency of the configuration.
#
# An include through ".." would reach past the root by the including file's own
# place, so every build of a target first checks its files for one and fails.
function(tp_layer target folder)
  if(target IN_LIST TP_LAYERS AND NOT folder STREQUAL TP_LAYER_FOLDER_${target})
    message(FATAL_ERROR "${target} is in ${folder}, but cmake/layers.txt says ${TP_LAYER_FOLDER_${target}}")
  endif()
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  # A folder on the way that is a link (as an older build made them) would put the
  # links into the sources themselves: it goes first.
  set(path ${root})
  string(REPLACE "/" ";" parts "${folder}")
  foreach(part IN LISTS parts)
    set(path ${path}/${part})
    if(IS_SYMLINK ${path})
      file(REMOVE ${path})
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${root}/${folder})
  file(REAL_PATH ${root}/${folder} real)
  file(REAL_PATH ${root} real_root)
  string(FIND "${real}" "${real_root}/" inside)
  if(NOT inside EQUAL 0)
    message(FATAL_ERROR "${root}/${folder} lies outside the build's include roots")
  endif()
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    set(link ${root}/${folder}/${name})
    if(NOT IS_SYMLINK ${link})
      file(REMOVE ${link})
      file(CREATE_LINK ${header} ${link} SYMBOLIC COPY_ON_ERROR)
      if(NOT IS_SYMLINK ${link})
        configure_file(${header} ${link} COPYONLY)
      endif()
    endif()
  endforeach()
  # A coverage build includes the sources themselves: gcov then counts each header
  # under one path, not once under its own and once under every root that links it.
  # The rule holds in every other build.
  set(include_root ${root})
  if(TP_COVERAGE)
    set(include_root ${CMAKE_SOURCE_DIR})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${include_root})
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${include_root})
  else()
    target_include_directories(${target} PUBLIC ${include_root})
  endif()

  # The files to check: the target's own sources and its folder's headers.
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files ${headers})
  foreach(source IN LISTS sources)
    if(source)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
      list(APPEND files ${path})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  string(REPLACE ";" "\n" listing "${files}")
  file(WRITE ${root}/files.txt "${listing}\n")
  add_custom_target(${target}.includes
    COMMAND ${CMAKE_COMMAND} -DLISTING=${root}/files.txt -P ${CMAKE_SOURCE_DIR}/cmake/includecheck.cmake
    COMMENT "" VERBATIM)
  add_dependencies(${target} ${target}.includes)
endfunction()
