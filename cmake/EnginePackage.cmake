# The engine as a library under an installed prefix: engine/Pattern.h (and
# engine/Vocabulary.h, which it includes), the
# static library, a CMake package (find_package(Morvane2 COMPONENTS engine),
# target Morvane2::engine) and a pkg-config file morvane2-engine.pc, all in
# the install component "engine".
include(CMakePackageConfigHelpers)

# The header goes under a folder of our own so that "engine/Pattern.h" names
# it without claiming a folder "engine" in the system's include directory.
install(FILES ${PROJECT_SOURCE_DIR}/engine/Pattern.h ${PROJECT_SOURCE_DIR}/engine/Vocabulary.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/morvane2/engine COMPONENT engine)
install(TARGETS morvane_engine EXPORT Morvane2EngineTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT engine)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Morvane2)
install(EXPORT Morvane2EngineTargets NAMESPACE Morvane2::
  DESTINATION ${package_dir} COMPONENT engine)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/Morvane2Config.cmake.in
  ${PROJECT_BINARY_DIR}/Morvane2Config.cmake INSTALL_DESTINATION ${package_dir})
# The engine's interface changes only with the first number.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/Morvane2ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/Morvane2Config.cmake
  ${PROJECT_BINARY_DIR}/Morvane2ConfigVersion.cmake
  DESTINATION ${package_dir} COMPONENT engine)

# The prefix is found from where the file lies, so that it holds wherever
# cmake --install --prefix puts it.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/morvane2-engine.pc.in
  ${PROJECT_BINARY_DIR}/morvane2-engine.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/morvane2-engine.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT engine)
