# find_package(Tamrelx): the imported target Tamrelx::tlx, libtamrelx and the public headers
# (#include <tamrel/tlx.h>) of the installation this file lies in (<prefix>/lib/cmake/Tamrelx).
get_filename_component(_tamrelx_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET Tamrelx::tlx)
  add_library(Tamrelx::tlx SHARED IMPORTED)
  set_target_properties(Tamrelx::tlx PROPERTIES
    IMPORTED_LOCATION "${_tamrelx_prefix}/lib/libtamrelx.so"
    IMPORTED_SONAME "libtamrelx.so"
    INTERFACE_INCLUDE_DIRECTORIES "${_tamrelx_prefix}/include"
    # std::string and std::vector cross the interface: the engine's compiler and C++ library.
    INTERFACE_COMPILE_FEATURES cxx_std_17)
endif()
unset(_tamrelx_prefix)
set(Tamrelx_FOUND TRUE)
