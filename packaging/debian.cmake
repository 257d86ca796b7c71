# The Debian package (scripts/package-deb: a Release build in build-deb/ with the prefix /usr,
# then cpack -G DEB). Only that build sets KL8_PACKAGE_DEB, so the install rules and the files
# made for the package (manual pages, icons, the compressed changelog) stay out of every other
# build.
#
# What the package installs, relative to the prefix:
#   bin/kl8-export, bin/kl8-drawsite
#   lib/kl8-export/kl8-export-window.so        found from bin/ (app/window_module.h)
#   share/kl8-export/installed                 the marker that sends the record file to the
#                                              user's data directory (record/record_home.h)
#   share/applications/kl8-export.desktop, share/icons/hicolor/*/apps/kl8-export.{png,svg}
#   share/man/man1/kl8-export.1.gz, kl8-drawsite.1.gz
#   share/doc/kl8-export/copyright, changelog.gz
#   lib/systemd/user/kl8-export-update.{service,timer}
#                                              the daily update, off until the user enables
#                                              the timer (systemctl --user enable --now ...)
if(WIN32 OR NOT KL8_BUILD_GUI)
    message(FATAL_ERROR "The Debian package is built on Linux with the window (KL8_BUILD_GUI)")
endif()

# The package's maintainer, in the control file and the changelog.
set(KL8_DEB_MAINTAINER "kl8-export developers <dev@kl8-export.example>" CACHE STRING
    "Maintainer of the Debian package: name <address>")

find_program(KL8_HELP2MAN help2man REQUIRED)
find_program(KL8_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(KL8_GZIP gzip REQUIRED)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(package_dir ${PROJECT_BINARY_DIR}/package)
set(package_source ${PROJECT_SOURCE_DIR}/packaging)

# Manual pages from the programs' own --help (help2man), compressed as Debian wants them.
# The programs run here, in the build; nothing of them needs a display. Under C.UTF-8, so that
# the Chinese file name comes through (under C the program writes "?" for it).
set(man_pages)
foreach(program kl8-export kl8-drawsite)
    if(program STREQUAL "kl8-export")
        set(summary "export the Beijing Kuaile 8 draw history into a record file")
    else()
        set(summary "local draw-list site with generated draws, for tests and offline runs")
    endif()
    add_custom_command(OUTPUT ${package_dir}/${program}.1.gz
        COMMAND ${KL8_HELP2MAN} --no-info --section=1 --name=${summary} --locale=C.UTF-8
            --version-string=${PROJECT_VERSION}
            --include=${package_source}/${program}.h2m
            --output=${package_dir}/${program}.1 $<TARGET_FILE:${program}>
        COMMAND ${KL8_GZIP} -9nf ${package_dir}/${program}.1
        DEPENDS ${program} ${package_source}/${program}.h2m
        COMMENT "Manual page of ${program}"
        VERBATIM)
    list(APPEND man_pages ${package_dir}/${program}.1.gz)
endforeach()

# The icon: the window's picture as SVG, and PNGs of the theme's usual sizes from it.
add_executable(kl8-icon-svg ${package_source}/icon_svg.cpp)
target_link_libraries(kl8-icon-svg PRIVATE kl8_build_settings)
set(icon_sizes 48 64 128 256)
set(icon_files ${package_dir}/kl8-export.svg)
add_custom_command(OUTPUT ${package_dir}/kl8-export.svg
    COMMAND kl8-icon-svg > ${package_dir}/kl8-export.svg
    DEPENDS kl8-icon-svg
    COMMENT "The program's icon as SVG"
    VERBATIM)
foreach(size ${icon_sizes})
    add_custom_command(OUTPUT ${package_dir}/icon-${size}.png
        COMMAND ${KL8_RSVG_CONVERT} --width=${size} --height=${size} --format=png
            --output=${package_dir}/icon-${size}.png ${package_dir}/kl8-export.svg
        DEPENDS ${package_dir}/kl8-export.svg
        VERBATIM)
    list(APPEND icon_files ${package_dir}/icon-${size}.png)
endforeach()

configure_file(${package_source}/changelog.in ${package_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${package_dir}/changelog.gz
    COMMAND ${KL8_GZIP} -9nc ${package_dir}/changelog > ${package_dir}/changelog.gz
    DEPENDS ${package_dir}/changelog
    VERBATIM)

add_custom_target(kl8-package-files ALL DEPENDS ${man_pages} ${icon_files}
    ${package_dir}/changelog.gz)

install(TARGETS kl8-export kl8-drawsite RUNTIME DESTINATION bin)
install(TARGETS kl8-export-window LIBRARY DESTINATION lib/kl8-export)
install(FILES ${package_source}/installed DESTINATION share/kl8-export)
install(FILES ${package_source}/kl8-export.desktop DESTINATION share/applications)
install(FILES ${package_dir}/kl8-export.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size ${icon_sizes})
    install(FILES ${package_dir}/icon-${size}.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME kl8-export.png)
endforeach()
install(FILES ${man_pages} DESTINATION share/man/man1)
# The daily update: a user service and its timer, enabled by no one but the user.
install(FILES ${package_source}/kl8-export-update.service ${package_source}/kl8-export-update.timer
    DESTINATION lib/systemd/user)
install(FILES ${package_source}/copyright ${package_dir}/changelog.gz
    DESTINATION share/doc/kl8-export)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kl8-export)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KL8_DEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Beijing Kuaile 8 lottery draw history exporter")
# The extended description: lines under 80 columns, "." for an empty line. CPack puts the
# summary above it.
set(CPACK_PACKAGE_DESCRIPTION
    "kl8-export walks the calendar from a start day to tomorrow, fetches one\n"
    "draw-list page a day over HTTP and writes one line of 23 comma-separated\n"
    "fields per draw into the record file 彩票信息.txt (code page 936, CR LF).\n"
    "It has a small window, found in the desktop's menu, and a command line.\n"
    "The installed program keeps the record file in the user's data directory,\n"
    "~/.local/share/kl8-export. A systemd user timer, off until the user\n"
    "enables it, adds each day's draws just after midnight, Beijing time.\n"
    ".\n"
    "kl8-drawsite, a local draw-list site with generated draws, serves tests\n"
    "and runs without the network.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The module in lib/kl8-export is the program's own, not a library others link.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
include(CPack)
