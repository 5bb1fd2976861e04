# The installed zrv library: a static and a shared library made of the objects of the player and of
# the virtual PC it plays on, so that a user links zrv alone; its header, a pkg-config file and a
# CMake package (find_package(zrv), target zrv::zrv).

# The targets whose objects make up the library.
set(ZRV_PARTS ${ZRV_LAYER_TARGETS} platform)
set(ZRV_OBJECTS "")
foreach(part ${ZRV_PARTS})
  # Position-independent for the shared library. Only the header's classes are exported
  # (ZRV_API, and zrv.map for the templates of the standard library). The state pointers are thread-local and read everywhere: the initial-exec model
  # reaches them without a call to __tls_get_addr, as in a program (the library takes a few bytes of
  # static TLS, which a library linked at start, or dlopen's reserve, has).
  set_target_properties(${part} PROPERTIES
    POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${part} PRIVATE -ftls-model=initial-exec)
  list(APPEND ZRV_OBJECTS $<TARGET_OBJECTS:${part}>)
endforeach()

add_library(zrv_static STATIC ${ZRV_OBJECTS})
add_library(zrv_shared SHARED ${ZRV_OBJECTS})
set_target_properties(zrv_static PROPERTIES OUTPUT_NAME zrv EXPORT_NAME zrv_static
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
# The SONAME's number grows with every release that breaks a caller (NEWS lists what broke).
set(ZRV_SOVERSION 1)
set_target_properties(zrv_shared PROPERTIES OUTPUT_NAME zrv EXPORT_NAME zrv_shared
  VERSION ${ZRV_SOVERSION}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH} SOVERSION ${ZRV_SOVERSION}
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
foreach(library zrv_static zrv_shared)
  target_include_directories(${library} INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
target_link_libraries(zrv_static INTERFACE Threads::Threads)
target_link_libraries(zrv_shared PRIVATE Threads::Threads)
target_link_options(zrv_shared PRIVATE -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/zrv.map)
set_property(TARGET zrv_shared APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/zrv.map)
if(NOT QUORV_SANITIZE AND NOT QUORV_FUZZ)
  # Every symbol the library uses is resolved when it is linked (the sanitizers' runtimes come
  # with the program).
  target_link_options(zrv_shared PRIVATE -Wl,--no-undefined)
endif()

install(TARGETS zrv_static zrv_shared EXPORT zrvTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/zrv/zrv.h ${PROJECT_SOURCE_DIR}/include/zrv/zrv_c.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zrv)

# pkg-config: relative to where the file is, so that the prefix given to cmake --install holds.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZRV_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH ZRV_PC_UP /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" ZRV_PC_UP "${ZRV_PC_UP}")
  set(ZRV_PC_PREFIX "\${pcfiledir}/${ZRV_PC_UP}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(ZRV_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(ZRV_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zrv.pc.in ${CMAKE_BINARY_DIR}/zrv.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zrv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The CMake package.
include(CMakePackageConfigHelpers)
set(ZRV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zrv)
install(EXPORT zrvTargets NAMESPACE zrv:: DESTINATION ${ZRV_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zrvConfig.cmake.in
  ${CMAKE_BINARY_DIR}/zrvConfig.cmake INSTALL_DESTINATION ${ZRV_CMAKE_DIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zrvConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zrvConfig.cmake ${CMAKE_BINARY_DIR}/zrvConfigVersion.cmake
  DESTINATION ${ZRV_CMAKE_DIR})
