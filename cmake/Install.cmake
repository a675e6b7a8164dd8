# Installing, in the platform's layout, under the prefix (and DESTDIR) only:
#
#   <prefix>/lib/tessary/       the program folder: the programs with format.dat,
#                               data/ and the rest beside them, and Uninstall.txt
#   <prefix>/bin/tessary, <prefix>/bin/tessary-convert
#                               links into the program folder
#   <prefix>/share/applications/tessary.desktop, the icons in
#   <prefix>/share/icons/hicolor, <prefix>/share/metainfo/<id>.metainfo.xml
#   <prefix>/share/man/man1/tessary.1.gz, tessary-convert.1.gz
#                               the manual pages
#   <prefix>/share/bash-completion/completions/tessary-convert
#   <prefix>/share/doc/tessary/copyright, changelog.gz
#
#   cmake --install build                       prefix /usr/local (as root)
#   cmake --install build --prefix ~/.local     a user's own
#   cmake --build build --target package        a Debian package, prefix /usr
#
# The program finds its files beside its own file (links followed), so the
# launchers work from any prefix.

# Build folders configured before kept the old default (the program folder
# itself as the prefix); they take the platform's default again.
get_property(tessary_prefix_help CACHE CMAKE_INSTALL_PREFIX PROPERTY HELPSTRING)
if(tessary_prefix_help STREQUAL "The program folder an install makes")
    set(CMAKE_INSTALL_PREFIX /usr/local CACHE PATH "Install path prefix, prepended onto install directories." FORCE)
endif()

set(TESSARY_INSTALL_FOLDER lib/tessary)
set(TESSARY_APPSTREAM_ID com.brindlesoft.Tessary)
set(TESSARY_HOMEPAGE "https://www.brindlesoft.com/tessary/")
set(TESSARY_ICON_SIZES 16 22 24 32 48 64 128 256)

# First of all: which of the folders the install writes to are new, so that
# the uninstaller removes those and no folder that was there before.
install(CODE "
set(TESSARY_INSTALL_FOLDER \"${TESSARY_INSTALL_FOLDER}\")
set(TESSARY_ICON_SIZES \"${TESSARY_ICON_SIZES}\")
set(TESSARY_WITH_WINDOWS \"${TESSARY_BUILD_UI}\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallStart.cmake)

# The programs.
set(tessary_programs tessary-convert)
if(TESSARY_BUILD_UI)
    list(PREPEND tessary_programs tessary)
    list(APPEND tessary_programs Uninstall)
endif()
if(TARGET Upgrade)
    list(APPEND tessary_programs Upgrade)
endif()
if(TARGET tessary-sign-update)
    list(APPEND tessary_programs tessary-sign-update)
endif()
install(TARGETS ${tessary_programs} RUNTIME DESTINATION ${TESSARY_INSTALL_FOLDER})

# What ships beside the program, laid out as the build lays it out in its
# program folder (see data/CMakeLists.txt).
file(GLOB_RECURSE tessary_install_data CONFIGURE_DEPENDS
    RELATIVE ${PROJECT_SOURCE_DIR}/data ${PROJECT_SOURCE_DIR}/data/*)
list(FILTER tessary_install_data EXCLUDE REGEX "(CMakeLists\\.txt|\\.md)$")
foreach(name IN LISTS tessary_install_data)
    if(name MATCHES "^(format\\.dat|Complete\\.wav|Help\\.html)$")
        install(FILES data/${name} DESTINATION ${TESSARY_INSTALL_FOLDER})
    else()
        get_filename_component(sub ${name} DIRECTORY)
        install(FILES data/${name} DESTINATION ${TESSARY_INSTALL_FOLDER}/data/${sub})
    endif()
endforeach()
# The help's pictures, as the build lays them out (data/CMakeLists.txt).
file(GLOB tessary_help_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/screenshots/*.png)
install(FILES ${tessary_help_pictures} DESTINATION ${TESSARY_INSTALL_FOLDER}/data/help)

# The launchers: relative links, right under any prefix and in a package.
set(tessary_launchers ${PROJECT_BINARY_DIR}/launchers)
file(MAKE_DIRECTORY ${tessary_launchers})
foreach(program tessary tessary-convert)
    if(program IN_LIST tessary_programs)
        file(CREATE_LINK ../${TESSARY_INSTALL_FOLDER}/${program} ${tessary_launchers}/${program} SYMBOLIC)
        install(FILES ${tessary_launchers}/${program} DESTINATION bin)
    endif()
endforeach()

# The desktop's menu entry (written at install time: it names the launcher
# under the prefix the install uses), icons and the software centres'
# description.
if(TESSARY_BUILD_UI)
    foreach(size IN LISTS TESSARY_ICON_SIZES)
        if(size EQUAL 256)
            set(icon data/pictures/tessary.png)
        else()
            set(icon data/pictures/tessary_${size}.png)
        endif()
        install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME tessary.png)
    endforeach()
    configure_file(cmake/tessary.metainfo.xml.in ${TESSARY_APPSTREAM_ID}.metainfo.xml @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${TESSARY_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo)
endif()

# The manual pages: help2man makes each from the program's own --help and
# --version (cmake/ManualPage.cmake), so that the options, the synopsis and
# the exit status are the program's own text and cannot drift from it, and
# adds the sections of docs/man/ that --help leaves out (files, environment,
# examples). The date is the release's, so that every build makes the same
# page.
find_program(TESSARY_HELP2MAN help2man)
find_program(TESSARY_GZIP gzip)
if(NOT TESSARY_HELP2MAN OR NOT TESSARY_GZIP)
    message(FATAL_ERROR "The manual pages need help2man and gzip (Debian: apt-get install help2man gzip; "
                        "scripts/install-deps.sh installs them)")
endif()
execute_process(COMMAND date -u -d "${TESSARY_RELEASE_DATE}" +%s
                OUTPUT_VARIABLE tessary_release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(tessary_man_folder ${PROJECT_BINARY_DIR}/man)
set(tessary_manuals "")
foreach(program tessary tessary-convert)
    if(NOT program IN_LIST tessary_programs)
        continue()
    endif()
    set(page ${tessary_man_folder}/${program}.1)
    set(sections ${PROJECT_SOURCE_DIR}/docs/man/${program}.h2m ${PROJECT_SOURCE_DIR}/docs/man/common-files.h2m)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${tessary_man_folder}
        COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${TESSARY_HELP2MAN} -DGZIP=${TESSARY_GZIP}
                -DPROGRAM=$<TARGET_FILE:${program}> -DPAGE=${page} "-DSECTIONS=${sections}"
                -DVERSION=${PROJECT_VERSION} -DEPOCH=${tessary_release_epoch}
                -P ${PROJECT_SOURCE_DIR}/cmake/ManualPage.cmake
        DEPENDS ${program} ${sections} ${PROJECT_SOURCE_DIR}/cmake/ManualPage.cmake
        COMMENT "Making the manual page ${program}(1)"
        VERBATIM)
    list(APPEND tessary_manuals ${page}.gz)
endforeach()
install(FILES ${tessary_manuals} DESTINATION share/man/man1)

# The completion of tessary-convert's options, profiles and files for bash.
install(FILES cmake/completion/tessary-convert DESTINATION share/bash-completion/completions)

# The copyright (machine-readable) and the changelog of the package, whose
# newest entry is this version's.
file(STRINGS cmake/debian/changelog tessary_changelog_top LIMIT_COUNT 1)
if(NOT tessary_changelog_top MATCHES "^tessary \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog starts with \"${tessary_changelog_top}\": "
                        "its first entry must be the one of version ${PROJECT_VERSION}")
endif()
set(tessary_changelog ${PROJECT_BINARY_DIR}/doc/changelog)
add_custom_command(OUTPUT ${tessary_changelog}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${tessary_changelog}
    COMMAND ${TESSARY_GZIP} -9nf ${tessary_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
    VERBATIM)
add_custom_target(tessary_install_documents ALL DEPENDS ${tessary_manuals} ${tessary_changelog}.gz)
install(FILES cmake/debian/copyright ${tessary_changelog}.gz DESTINATION share/doc/tessary)

# Last of all: the desktop entry and the list of what was installed.
install(CODE "
set(TESSARY_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/cmake/tessary.desktop.in\")
set(TESSARY_WORK_FOLDER \"${PROJECT_BINARY_DIR}/install\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallFinish.cmake)

# The Debian package: the same layout under /usr. Its dependencies are the
# library packages of the release it is built on (dpkg-shlibdeps), and dpkg
# removes it as it removes any package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VENDOR "Brindle")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Batch converter for video and audio files")
# The description's lines stay within 80 columns in the control file.
set(CPACK_PACKAGE_DESCRIPTION "Tessary converts video and audio files in batches for phones, players and
the web: a task list with output profiles, trimming, cropping, picture
effects, merging, a preview player and snapshots. tessary-convert does the
same conversions from the command line.")
set(CPACK_PACKAGE_CONTACT "Brindle <support@brindlesoft.com>")
# Installed with DESTDIR, so that the install scripts see the prefix the
# package's files will have.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TESSARY_HOMEPAGE})
# Once the files are in place, the package's mark goes into its program
# folder: the program reads it to know that the package manager owns the
# folder (see kPackageMarkName in src/platform/program_folder.h). The
# programs lose the compiler's notes there too.
set(CPACK_TESSARY_PROGRAM_FOLDER ${CPACK_PACKAGING_INSTALL_PREFIX}/${TESSARY_INSTALL_FOLDER})
set(CPACK_TESSARY_PROGRAMS ${tessary_programs})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageFinish.cmake)
include(CPack)
