# cmake -DPROGRAM_DIR=... -DVERSION=... -DPROGRAMS="tessary;..." -P version_help_test.cmake
#
# Each program answers --version and --help as GNU programs do: on standard
# output, exit status 0, the build's version; without a display (none is
# set here: a program that went on to open a window would fail) and before
# anything else happens.
cmake_minimum_required(VERSION 3.25)

foreach(program IN LISTS PROGRAMS)
    foreach(option --version --help)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                                --unset=QT_QPA_PLATFORM "${PROGRAM_DIR}/${program}" ${option}
                        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${program} ${option} ended with ${result}: ${err}")
        endif()
        if(option STREQUAL "--version")
            set(expected "^${program} \\(Tessary\\) ${VERSION}\nCopyright \\(C\\) [0-9][0-9][0-9][0-9] Brindle\n$")
        else()
            set(expected "^Usage: ${program}[ \n].*--version")
        endif()
        if(NOT out MATCHES "${expected}")
            message(FATAL_ERROR "${program} ${option} printed:\n${out}")
        endif()
        if(NOT err STREQUAL "")
            message(FATAL_ERROR "${program} ${option} wrote to standard error:\n${err}")
        endif()
    endforeach()
endforeach()
