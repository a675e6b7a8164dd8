# Runs at install time, after every other install rule: writes the desktop
# entry and then Uninstall.txt, which lists every installed file of the
# program folder, then its folders deepest first, then the "<SDIR>" line for
# the program folder itself, then the "<NEWDIR>" lines of the folders outside
# it that the install made (InstallStart.cmake), deepest first.
#
# CMAKE_INSTALL_PREFIX is the prefix as the installed program sees it;
# DESTDIR (set while a package is made) is where the files are put for now.

set(destdir "$ENV{DESTDIR}")
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
cmake_path(NORMAL_PATH prefix)
string(REGEX REPLACE "(.)/+$" "\\1" prefix "${prefix}")
string(REGEX REPLACE "/$" "" folder "${prefix}")
set(folder "${folder}/${TESSARY_INSTALL_FOLDER}")

# The uninstaller reads one path per line and knows folder lines by their tags.
if(folder MATCHES "[\n\r]" OR folder MATCHES "<(S|NEW)?DIR>")
    message(FATAL_ERROR "The program folder \"${folder}\" cannot be listed in Uninstall.txt")
endif()

# ---- The desktop entry ----
# It starts the launcher under the prefix; the uninstaller knows its own
# entry by the TryExec that leads into its folder.
if(TESSARY_WITH_WINDOWS)
    set(program "${prefix}/bin/tessary")
    # TryExec is a plain string value; Exec also quotes what the desktop's
    # command line rules reserve.
    string(REPLACE "\\" "\\\\" tryexec "${program}")
    string(REPLACE "\\" "\\\\" exec "${program}")
    foreach(reserved "\"" "`" "$")
        string(REPLACE "${reserved}" "\\\\${reserved}" exec "${exec}")
    endforeach()
    string(REPLACE "%" "%%" exec "${exec}")
    if(exec MATCHES "[^A-Za-z0-9_./+-]")
        set(exec "\"${exec}\"")
    endif()
    set(TESSARY_DESKTOP_EXEC "${exec}")
    set(TESSARY_DESKTOP_TRYEXEC "${tryexec}")
    configure_file("${TESSARY_DESKTOP_TEMPLATE}" "${TESSARY_WORK_FOLDER}/tessary.desktop" @ONLY)
    file(INSTALL "${TESSARY_WORK_FOLDER}/tessary.desktop" DESTINATION "${prefix}/share/applications")
endif()

# ---- Uninstall.txt ----
set(list_file "${folder}/Uninstall.txt")
set(files "")
set(folders "")
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    if(destdir)
        string(FIND "${installed}" "${destdir}" at)
        if(at EQUAL 0)
            string(LENGTH "${destdir}" skip)
            string(SUBSTRING "${installed}" ${skip} -1 installed)
        endif()
    endif()
    cmake_path(NORMAL_PATH installed)
    string(FIND "${installed}" "${folder}/" at)
    if(NOT at EQUAL 0)
        continue()
    endif()
    list(APPEND files "${installed}")
    # Every folder between the program folder and the file.
    get_filename_component(parent "${installed}" DIRECTORY)
    while(NOT parent STREQUAL folder)
        list(APPEND folders "${parent}")
        get_filename_component(parent "${parent}" DIRECTORY)
    endwhile()
endforeach()
list(APPEND files "${list_file}")
list(REMOVE_DUPLICATES files)
list(REMOVE_DUPLICATES folders)

# Deepest first: a folder goes only when it is empty.
function(deepest_first out)
    set(ordered "")
    set(depth 64)
    while(depth GREATER 0)
        set(level "")
        foreach(sub IN LISTS ARGN)
            string(REGEX MATCHALL "/" slashes "${sub}")
            list(LENGTH slashes count)
            if(count EQUAL depth)
                list(APPEND level "${sub}")
            endif()
        endforeach()
        list(SORT level)
        list(APPEND ordered ${level})
        math(EXPR depth "${depth} - 1")
    endwhile()
    set(${out} "${ordered}" PARENT_SCOPE)
endfunction()
deepest_first(ordered ${folders})
deepest_first(new_folders ${TESSARY_NEW_FOLDERS})

set(text "Tessary Uninstall\n")
foreach(installed IN LISTS files)
    if(installed MATCHES "[\n\r]" OR installed MATCHES "<(S|NEW)?DIR>")
        message(FATAL_ERROR "\"${installed}\" cannot be listed in Uninstall.txt")
    endif()
    string(APPEND text "${installed}\n")
endforeach()
foreach(sub IN LISTS ordered)
    string(APPEND text "<DIR>${sub}\n")
endforeach()
string(APPEND text "<SDIR>${folder}\n")
foreach(made IN LISTS new_folders)
    string(APPEND text "<NEWDIR>${made}\n")
endforeach()
file(WRITE "${destdir}${list_file}" "${text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destdir}${list_file}")
message(STATUS "Installing: ${destdir}${list_file}")
