# Hardening for every preset: the binaries we ship and the ones we test are built the same way.
option(ZELVIO_WERROR "Treat warnings as errors (the test build)" OFF)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
add_link_options(-Wl,-z,relro,-z,now)
# lld: the same hardening, several times faster than ld.bfd over the tree's hundred-odd programs.
add_link_options(-fuse-ld=lld)

# Fortified calls need the optimiser (without it glibc only warns, an error under -Werror) and get in the
# sanitizers' way; the sanitizer builds check more anyway. ZELVIO_FORTIFY_LEVEL tells tests/hardening
# and zelvio_test().
string(REGEX MATCH "-fsanitize=" ZELVIO_SANITIZED "${CMAKE_CXX_FLAGS}")
set(ZELVIO_FORTIFY_LEVEL "")
if(NOT ZELVIO_SANITIZED AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 -Werror")
  check_cxx_source_compiles("#include <cstring>\nint main() { return 0; }" ZELVIO_HAS_FORTIFY_3)
  unset(CMAKE_REQUIRED_FLAGS)
  if(ZELVIO_HAS_FORTIFY_3)
    set(ZELVIO_FORTIFY_LEVEL 3)
  else()
    set(ZELVIO_FORTIFY_LEVEL 2)
  endif()
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${ZELVIO_FORTIFY_LEVEL})
endif()

if(ZELVIO_WERROR)
  add_compile_options(-Werror)
endif()
