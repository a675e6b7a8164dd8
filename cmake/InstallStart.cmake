# Runs at install time before anything is installed: notes in
# TESSARY_NEW_FOLDERS the folders outside the program folder that the install
# is about to make (the prefix itself, lib/, bin/, share/applications/, ...),
# so that Uninstall.txt lists them and the uninstaller removes those and no
# folder that was there before. An install over an earlier one keeps what the
# earlier one noted. A package (DESTDIR set) notes none: its folders belong
# to the package manager.

set(TESSARY_NEW_FOLDERS "")
if("$ENV{DESTDIR}" STREQUAL "")
    get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
    cmake_path(NORMAL_PATH prefix)
    string(REGEX REPLACE "(.)/+$" "\\1" prefix "${prefix}")
    string(REGEX REPLACE "/$" "" prefix "${prefix}")
    set(program_folder "${prefix}/${TESSARY_INSTALL_FOLDER}")

    # Noted by an earlier install into the same place.
    if(EXISTS "${program_folder}/Uninstall.txt")
        file(STRINGS "${program_folder}/Uninstall.txt" earlier REGEX "^<NEWDIR>/")
        foreach(line IN LISTS earlier)
            string(SUBSTRING "${line}" 8 -1 folder)
            list(APPEND TESSARY_NEW_FOLDERS "${folder}")
        endforeach()
    endif()

    set(targets "${program_folder}" "${prefix}/bin" "${prefix}/share/man/man1"
                "${prefix}/share/bash-completion/completions" "${prefix}/share/doc/tessary")
    if(TESSARY_WITH_WINDOWS)
        list(APPEND targets "${prefix}/share/applications" "${prefix}/share/metainfo")
        foreach(size IN LISTS TESSARY_ICON_SIZES)
            list(APPEND targets "${prefix}/share/icons/hicolor/${size}x${size}/apps")
        endforeach()
    endif()
    foreach(folder IN LISTS targets)
        # The folder and each one above it that does not exist yet; the
        # program folder itself is the uninstaller's own ("<SDIR>").
        while(NOT EXISTS "${folder}" AND NOT IS_SYMLINK "${folder}")
            if(NOT folder STREQUAL program_folder)
                list(APPEND TESSARY_NEW_FOLDERS "${folder}")
            endif()
            get_filename_component(parent "${folder}" DIRECTORY)
            if(parent STREQUAL folder)
                break()
            endif()
            set(folder "${parent}")
        endwhile()
    endforeach()
    list(REMOVE_DUPLICATES TESSARY_NEW_FOLDERS)
endif()
