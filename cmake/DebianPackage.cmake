# cpack -G DEB: the package morvane2 with the programs, the desktop entry
# and icon, the manual pages and the files Debian asks of every package. It
# takes the install component "program" alone: the engine's header and static
# library are for building, and go with cmake --install --component engine.

set(MORVANE_DEB_MAINTAINER "Morvane2 maintainers <maintainers@morvane2.example>"
  CACHE STRING "Maintainer of the Debian package")

# Debian's documentation folder: the copyright and the changelog, and the
# manual pages, compressed the way Debian wants them (gzip -9, no name or time
# in the header).
set(package_doc ${PROJECT_BINARY_DIR}/package-doc)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/morvane2)
set(man_dir ${CMAKE_INSTALL_MANDIR}/man1)

function(morvane_gzip_doc name source)
  add_custom_command(OUTPUT ${package_doc}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package_doc}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${package_doc}/${name}
    COMMAND gzip -9nf ${package_doc}/${name}
    DEPENDS ${source} VERBATIM)
endfunction()

# The changelog's newest entry is the package's version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^morvane2 \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog has no entry for ${PROJECT_VERSION} on top: ${newest_entry}")
endif()
morvane_gzip_doc(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/morvane2.1.in ${package_doc}/page/morvane2.1 @ONLY)
morvane_gzip_doc(morvane2.1 ${package_doc}/page/morvane2.1)
set(package_docs ${package_doc}/changelog.gz ${package_doc}/morvane2.1.gz)

# morvane2-grab's page is made from its --help, so that it says what the
# program does.
find_program(HELP2MAN help2man)
if(TARGET morvane2-grab AND HELP2MAN)
  add_custom_command(OUTPUT ${package_doc}/page/morvane2-grab.1
    COMMAND ${HELP2MAN} --no-info --section=1 --source=Morvane2
      "--name=print what the Morvane2 window finds in a web page"
      --output=${package_doc}/page/morvane2-grab.1 $<TARGET_FILE:morvane2-grab>
    DEPENDS morvane2-grab VERBATIM)
  morvane_gzip_doc(morvane2-grab.1 ${package_doc}/page/morvane2-grab.1)
  list(APPEND package_docs ${package_doc}/morvane2-grab.1.gz)
  install(FILES ${package_doc}/morvane2-grab.1.gz DESTINATION ${man_dir} COMPONENT program)
  set(spread ${PROJECT_BINARY_DIR}/app/morvane2-spread)
  add_custom_command(OUTPUT ${package_doc}/page/morvane2-spread.1
    COMMAND ${HELP2MAN} --no-info --section=1 --source=Morvane2
      "--name=run morvane2-grab's batches and crawls over many machines"
      --output=${package_doc}/page/morvane2-spread.1 ${spread}
    DEPENDS ${PROJECT_SOURCE_DIR}/app/spread/morvane2-spread.in VERBATIM)
  morvane_gzip_doc(morvane2-spread.1 ${package_doc}/page/morvane2-spread.1)
  list(APPEND package_docs ${package_doc}/morvane2-spread.1.gz)
  install(FILES ${package_doc}/morvane2-spread.1.gz DESTINATION ${man_dir} COMPONENT program)
elseif(TARGET morvane2-grab)
  message(STATUS "help2man not found: the package goes without the manual pages of morvane2-grab and morvane2-spread")
endif()
add_custom_target(morvane_package_doc ALL DEPENDS ${package_docs})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${package_doc}/changelog.gz
  DESTINATION ${doc_dir} COMPONENT program)
if(TARGET morvane2)
  install(FILES ${package_doc}/morvane2.1.gz DESTINATION ${man_dir} COMPONENT program)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MORVANE_DEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop page grabber with its own regular-expression engine")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "\
Morvane2 downloads a web page and lists its e-mail addresses, links, script
blocks, meta description and meta keywords, one extraction by a pattern and
group number of your own, and the page source, each in a tab of its window.
morvane2-grab does the same without a window and prints the results as text
or as one JSON object; morvane2-spread runs its batches and crawls over many
machines with GNU parallel and ssh.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME morvane2)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Qt, libcurl and the C++ runtime, each at the least version whose symbols
# the programs use.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window loads Qt's own texts in Russian when they are there; without
# them its menus and dialogs read in English, so a recommendation only.
# --render and «Выполнять скрипты страницы» need Chromium; everything else
# works without it.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS qt6-translations-l10n)
# The browser is for --render; morvane2-spread alone needs the others, on the
# machine that hands out the jobs.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "chromium, parallel, openssh-client")
include(CPack)
