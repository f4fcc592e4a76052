# Each library sees its own folder and, through what it links, the layers below it;
# nothing else. Includes name the folder ("timecalc/calendar.h"), so every target
# gets an include root of its own that holds just a link to its folder: an upward
# include finds no such file and does not compile.
function(tp_layer target folder)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  if(NOT EXISTS ${root}/${folder})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
