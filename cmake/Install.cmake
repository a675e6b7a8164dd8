# Installing: the program folder with everything the program reads by name,
# the desktop's menu entry and icon, and Uninstall.txt for the uninstaller.
#
#   cmake --install build                       program folder /opt/tessary
#   cmake --install build --prefix ~/tessary    any other folder
#   cmake --build build --target package        the same as a Debian package
#
# The install prefix is the program folder itself: the program finds its
# files beside it, so they are never spread over /usr/local.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
    set(CMAKE_INSTALL_PREFIX /opt/tessary CACHE PATH "The program folder an install makes" FORCE)
endif()
set(TESSARY_DESKTOP_SCOPE auto CACHE STRING
    "Where the install puts the desktop entry and icon: auto (system-wide when run as root or packaged, else the user's data folder), user, system or none")
set_property(CACHE TESSARY_DESKTOP_SCOPE PROPERTY STRINGS auto user system none)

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
install(TARGETS ${tessary_programs} RUNTIME DESTINATION .)

# What ships beside the program, laid out as the build lays it out in its
# program folder (see data/CMakeLists.txt).
file(GLOB_RECURSE tessary_install_data CONFIGURE_DEPENDS
    RELATIVE ${PROJECT_SOURCE_DIR}/data ${PROJECT_SOURCE_DIR}/data/*)
list(FILTER tessary_install_data EXCLUDE REGEX "(CMakeLists\\.txt|\\.md)$")
foreach(name IN LISTS tessary_install_data)
    if(name MATCHES "^(format\\.dat|Complete\\.wav|Help\\.html)$")
        install(FILES data/${name} DESTINATION .)
    else()
        get_filename_component(sub ${name} DIRECTORY)
        install(FILES data/${name} DESTINATION data/${sub})
    endif()
endforeach()
# The help's pictures, as the build lays them out (data/CMakeLists.txt).
file(GLOB tessary_help_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/screenshots/*.png)
install(FILES ${tessary_help_pictures} DESTINATION data/help)

# Last of all: the desktop entry and icon, and the list of what was installed.
install(CODE "
set(TESSARY_DESKTOP_SCOPE \"${TESSARY_DESKTOP_SCOPE}\")
set(TESSARY_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/cmake/tessary.desktop.in\")
set(TESSARY_ICON_FOLDER \"${PROJECT_SOURCE_DIR}/data/pictures\")
set(TESSARY_WORK_FOLDER \"${PROJECT_BINARY_DIR}/install\")
set(TESSARY_WITH_WINDOWS \"${TESSARY_BUILD_UI}\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallFinish.cmake)

# The Debian package: the same program folder under /opt/tessary, the entry
# and icon in /usr/share. dpkg removes it as it removes any package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VENDOR "Brindle")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Batch converter for video and audio files")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessary converts video and audio files in batches for phones, players and the web: a task list with output profiles, trimming, cropping, picture effects, merging, a preview player and snapshots.")
set(CPACK_PACKAGE_CONTACT "Brindle <support@brindlesoft.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/tessary)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.brindlesoft.com/tessary/")
include(CPack)
