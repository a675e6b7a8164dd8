# cmake -DBUILD_DIR=... -DWORK_DIR=... -DWITH_WINDOWS=ON|OFF -P install_layout_test.cmake
cmake_minimum_required(VERSION 3.25)

function(fail text)
    message(FATAL_ERROR "${text}")
endfunction()

function(expect_file path)
    if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
        fail("missing: ${path}")
    endif()
endfunction()

# Every folder under `root`, outside `skip`, sorted.
function(folders_under out root skip)
    file(GLOB_RECURSE all LIST_DIRECTORIES true "${root}/*")
    set(found "")
    foreach(path IN LISTS all)
        if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
            string(FIND "${path}/" "${skip}/" at)
            if(NOT at EQUAL 0)
                list(APPEND found "${path}")
            endif()
        endif()
    endforeach()
    list(SORT found)
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(new_folder_lines out list_file)
    file(STRINGS "${list_file}" lines REGEX "^<NEWDIR>")
    list(TRANSFORM lines REPLACE "^<NEWDIR>" "")
    list(SORT lines)
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The prefix is there and empty, under a parent that is not: the install
# makes everything inside it.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
file(MAKE_DIRECTORY "${prefix}")
file(WRITE "${WORK_DIR}/other" "")
set(ENV{DESTDIR} "")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    fail("cmake --install failed: ${result}")
endif()

# Nothing beside the prefix.
file(GLOB beside LIST_DIRECTORIES true "${WORK_DIR}/*")
list(SORT beside)
if(NOT beside STREQUAL "${WORK_DIR}/other;${prefix}")
    fail("the install wrote beside its prefix: ${beside}")
endif()

set(folder "${prefix}/lib/tessary")
foreach(name tessary-convert format.dat data/oldfilm.dat Uninstall.txt)
    expect_file("${folder}/${name}")
endforeach()
# The manual pages, the completion and the documents; the mark of the Debian
# package never comes with an install.
foreach(name share/man/man1/tessary-convert.1.gz share/bash-completion/completions/tessary-convert
             share/doc/tessary/copyright share/doc/tessary/changelog.gz)
    expect_file("${prefix}/${name}")
endforeach()
if(EXISTS "${folder}/Package")
    fail("the install wrote the package's mark ${folder}/Package")
endif()
set(launchers tessary-convert)
if(WITH_WINDOWS)
    list(APPEND launchers tessary)
    foreach(name tessary Uninstall share/man/man1/tessary.1.gz share/applications/tessary.desktop
                 share/metainfo/com.brindlesoft.Tessary.metainfo.xml
                 share/icons/hicolor/16x16/apps/tessary.png share/icons/hicolor/256x256/apps/tessary.png)
        if(name MATCHES "^share/")
            expect_file("${prefix}/${name}")
        else()
            expect_file("${folder}/${name}")
        endif()
    endforeach()
    file(STRINGS "${prefix}/share/applications/tessary.desktop" tryexec REGEX "^TryExec=")
    if(NOT tryexec STREQUAL "TryExec=${prefix}/bin/tessary")
        fail("the desktop entry starts \"${tryexec}\"")
    endif()
endif()
foreach(name IN LISTS launchers)
    file(READ_SYMLINK "${prefix}/bin/${name}" target)
    if(NOT target STREQUAL "../lib/tessary/${name}")
        fail("bin/${name} leads to \"${target}\"")
    endif()
endforeach()

# The launcher finds the catalogue beside the program it leads to.
execute_process(COMMAND "${prefix}/bin/tessary-convert" --list-profiles
                RESULT_VARIABLE result OUTPUT_VARIABLE profiles ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT profiles MATCHES "MP4 - H.264 Video")
    fail("bin/tessary-convert --list-profiles: ${result} ${errors}")
endif()

# Uninstall.txt: each file of the program folder, and as new folders exactly
# the ones outside it that the install made; an install over it keeps them.
file(GLOB_RECURSE installed "${folder}/*")
file(STRINGS "${folder}/Uninstall.txt" lines)
foreach(path IN LISTS installed)
    if(NOT path IN_LIST lines)
        fail("Uninstall.txt does not list ${path}")
    endif()
endforeach()
folders_under(made "${prefix}" "${folder}")
foreach(pass first again)
    new_folder_lines(listed "${folder}/Uninstall.txt")
    if(NOT listed STREQUAL made)
        fail("${pass} install: Uninstall.txt names as new\n  ${listed}\nbut the install made\n  ${made}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                    RESULT_VARIABLE result OUTPUT_QUIET)
endforeach()

if(WITH_WINDOWS)
    find_program(appstreamcli appstreamcli)
    if(appstreamcli)
        execute_process(COMMAND "${appstreamcli}" validate --no-net
                                "${prefix}/share/metainfo/com.brindlesoft.Tessary.metainfo.xml"
                        RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
        if(NOT result EQUAL 0)
            fail("appstreamcli validate: ${report}")
        endif()
    endif()
    find_program(desktop_file_validate desktop-file-validate)
    if(desktop_file_validate)
        execute_process(COMMAND "${desktop_file_validate}" "${prefix}/share/applications/tessary.desktop"
                        RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
        if(NOT result EQUAL 0 OR NOT report STREQUAL "")
            fail("desktop-file-validate: ${report}")
        endif()
    endif()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
