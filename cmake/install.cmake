# The installation (cmake --install BUILD [--prefix P], default /usr/local):
#   bin/tl64, bin/tl64_gui                 the programs (run path $ORIGIN/../lib)
#   lib/libtamrel.so, libtamrel_qt.so,     the engine, its Qt side and the extension library
#       libtamrelx.so                      (run path $ORIGIN)
#   lib/libtamrel_NAME.so                  the sides opened on first use (netCDF, XML, ...)
#   share/tamrel/lib/*.pro                 the routine library
#   share/tamrel/resources/                the fonts and font metrics
#   include/tamrel/tlx.h, tlx_error.h      the extension interface (tlx_error.h: core/error_record.h)
#   lib/pkgconfig/tamrelx.pc, lib/cmake/Tamrelx/   for building extensions (Tamrelx::tlx)
# The engine finds share/tamrel from the parent of the bin/ directory of the running program.
# Tests, benchmarks and fuzz targets are never installed.
include(CMakePackageConfigHelpers)

set(TL_INSTALL_DATA_DIR share/tamrel)

install(TARGETS tl64 tl64_gui RUNTIME DESTINATION bin)
install(TARGETS tamrel tamrel_qt tamrelx ${TL_ENGINE_MODULES} LIBRARY DESTINATION lib)
install(FILES ${TL_LIBRARY_ROUTINES} DESTINATION ${TL_INSTALL_DATA_DIR}/lib)
install(DIRECTORY ${CMAKE_BINARY_DIR}/resources/ DESTINATION ${TL_INSTALL_DATA_DIR}/resources)
install(FILES ${CMAKE_SOURCE_DIR}/extension/include/tamrel/tlx.h DESTINATION include/tamrel)
install(FILES ${CMAKE_SOURCE_DIR}/engine/core/error_record.h DESTINATION include/tamrel RENAME tlx_error.h)

# tamrelx.pc names the prefix it is installed under, which is known only when installing.
set(TL_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
configure_file(${CMAKE_SOURCE_DIR}/extension/tamrelx.pc.in ${CMAKE_BINARY_DIR}/extension/tamrelx.pc.in @ONLY)
install(CODE "configure_file(\"${CMAKE_BINARY_DIR}/extension/tamrelx.pc.in\"
                             \"${CMAKE_BINARY_DIR}/extension/tamrelx.pc\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/extension/tamrelx.pc DESTINATION lib/pkgconfig)

write_basic_package_version_file(${CMAKE_BINARY_DIR}/extension/TamrelxConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_SOURCE_DIR}/extension/TamrelxConfig.cmake
              ${CMAKE_BINARY_DIR}/extension/TamrelxConfigVersion.cmake
        DESTINATION lib/cmake/Tamrelx)
