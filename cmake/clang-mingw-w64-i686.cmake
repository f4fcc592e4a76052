# 32-bit Windows with Debian's clang and lld, against MinGW-w64's headers and
# libraries and the posix-threads GCC runtime (libstdc++, libgcc), as the MinGW
# build uses them: the MinGW build's settings, with clang and lld in place of GCC.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(triple ${TOOLCHAIN_PREFIX})

# clang finds a GCC installation (and with it libstdc++ and the crtbegin.o that
# registers DWARF unwind tables, without which no exception is caught) only under a
# numeric version folder; Debian names its folder "12-posix". A sysroot of links in
# the build folder gives it one (handed on to the compiler checks, whose own build
# folders are elsewhere).
if(NOT TP_CLANG_SYSROOT)
  set(TP_CLANG_SYSROOT ${CMAKE_BINARY_DIR}/clang-mingw-sysroot)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TP_CLANG_SYSROOT)
set(sysroot ${TP_CLANG_SYSROOT})
if(NOT EXISTS ${sysroot}/${triple})
  file(GLOB gcc_dirs /usr/lib/gcc/${triple}/*-posix)
  if(NOT gcc_dirs)
    message(FATAL_ERROR "no posix-threads MinGW-w64 GCC under /usr/lib/gcc/${triple}")
  endif()
  list(GET gcc_dirs 0 gcc_dir)
  get_filename_component(gcc_version ${gcc_dir} NAME)
  string(REGEX REPLACE "-posix$" "" gcc_version ${gcc_version})
  file(MAKE_DIRECTORY ${sysroot}/lib/gcc/${triple})
  file(CREATE_LINK ${gcc_dir} ${sysroot}/lib/gcc/${triple}/${gcc_version} SYMBOLIC)
  file(CREATE_LINK /usr/${triple} ${sysroot}/${triple} SYMBOLIC)
endif()

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_SYSROOT ${sysroot})
# Runs on a bare Windows: libgcc, libstdc++ and the threading runtime linked in
# (libstdc++ and libgcc of the posix variant need winpthreads; lld takes archives in
# any order).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -static -lpthread")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -static-libgcc -static-libstdc++ -lpthread")
