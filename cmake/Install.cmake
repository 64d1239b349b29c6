# Installation and packages: what `cmake --install` puts under the prefix (the
# programs, their icon, desktop entry, file type, AppStream metainfo, manual
# pages and licence) and the Debian package `cpack` makes of it.
include(GNUInstallDirs)

# The reverse-DNS id of the desktop entry; it names the icon, the metainfo and
# the file type's package too.
set(VIRKO_APP_ID io.github.readvirko.ReadVIRKO)
# The day the version in project() was released, for the metainfo and the manual pages.
set(VIRKO_RELEASE_DATE 2026-12-24)
set(VIRKO_PACKAGE_MAINTAINER "The ReadVIRKO developers <maintainers@readvirko.invalid>"
    CACHE STRING "The Debian package's Maintainer field")

find_program(VIRKO_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(VIRKO_GZIP gzip REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
execute_process(
  COMMAND ${Python3_EXECUTABLE} -c "import datetime, email.utils, sys; print(email.utils.format_datetime(datetime.datetime.fromisoformat(sys.argv[1] + 'T12:00:00+00:00')))" ${VIRKO_RELEASE_DATE}
  OUTPUT_VARIABLE VIRKO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# The icon: one SVG, rendered at build time at each size a theme asks for, so
# that no picture is kept twice. The same PNGs are built into the program for
# a run from the build folder, where no theme has them.
set(virko_icon_svg ${CMAKE_CURRENT_SOURCE_DIR}/data/${VIRKO_APP_ID}.svg)
set(virko_icon_pngs)
foreach(size 16 24 32 48 64 128 256)
  set(dir ${CMAKE_BINARY_DIR}/icons/${size}x${size})
  set(png ${dir}/${VIRKO_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${VIRKO_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${virko_icon_svg}
    DEPENDS ${virko_icon_svg} VERBATIM)
  list(APPEND virko_icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${virko_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
qt_add_resources(virko_app virko_icon PREFIX /icons BASE ${CMAKE_BINARY_DIR}/icons FILES ${virko_icon_pngs})
target_compile_definitions(virko_app PRIVATE VIRKO_APP_ID="${VIRKO_APP_ID}")

# The manual pages, from the programs' own --help (and each virkotool command's),
# installed compressed as Debian wants them (no name or time in the gzip header).
set(virko_man_pages)
foreach(program ReadVIRKO virkotool)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  if(program STREQUAL "ReadVIRKO")
    set(other virkotool)
  else()
    set(other ReadVIRKO)
  endif()
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/make_manpage.py
            --program $<TARGET_FILE:${program}> --name ${program} --version ${PROJECT_VERSION}
            --date ${VIRKO_RELEASE_DATE} --out ${page} --see-also "${other}(1)"
    DEPENDS ${program} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/make_manpage.py VERBATIM)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${VIRKO_GZIP} -9nkf ${page}
    DEPENDS ${page} VERBATIM)
  list(APPEND virko_man_pages ${page}.gz)
endforeach()
add_custom_target(virko_man_pages ALL DEPENDS ${virko_man_pages})
install(FILES ${virko_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

configure_file(data/${VIRKO_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/${VIRKO_APP_ID}.metainfo.xml @ONLY)

install(TARGETS ReadVIRKO virkotool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/${VIRKO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${VIRKO_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${VIRKO_APP_ID}.xml)
install(FILES ${CMAKE_BINARY_DIR}/${VIRKO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The licence once, as copyright, where Debian looks for it; the changelog
# beside it, compressed, as a native package's.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/readvirko RENAME copyright)
configure_file(data/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${VIRKO_GZIP} -9nkf ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog VERBATIM)
add_custom_target(virko_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/readvirko)

# The Debian package: readvirko_<version>_<arch>.deb. Its libraries are found
# by dpkg-shlibdeps; what the programs load without linking it is named here:
# Qt's platform plugins, a font with the Chinese characters (without one every
# text is boxes), and as recommendations the recogniser's model (only 自动切分
# and the recogniser's checks need it, and they say so when it is missing) and
# Qt's own Chinese texts (without them Qt's buttons speak English).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME readvirko)
set(CPACK_PACKAGE_VENDOR "The ReadVIRKO developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and editor of online handwritten Chinese word samples")
set(CPACK_PACKAGE_INSTALL_DIRECTORY readvirko)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VIRKO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis line is the summary above; this is the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "ReadVIRKO shows the samples of a database of online handwritten Chinese words
(collections of .IDX and .DAT files, with optional .SDX and .SGM segmentation),
lets the researchers who curate it check, delete, restore, add and rewrite
samples, and segment each word into its characters by hand or with boxes
proposed by a recogniser. virkotool validates, exports, imports and segments
whole collections from the command line, and undoes a change that a crash
stopped half way.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei | fonts-wqy-zenhei | fonts-noto-cjk")
# The Python module (src/python) is in the same package: it is built for
# Debian's python3 of this release and imports its NumPy.
if(TARGET _readvirko)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, python3 (>= ${VIRKO_PYTHON_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${VIRKO_PYTHON_NEXT_MINOR}), python3-numpy")
  # What an import by root compiled beside the module goes with the package.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/data/prerm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tegaki-zinnia-simplified-chinese, qt6-translations-l10n")
include(CPack)
