# cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=... -DPAGE=... -DSECTIONS="a.h2m;b.h2m"
#       -DVERSION=... -DEPOCH=... -P ManualPage.cmake
#
# Makes PAGE.gz: help2man reads the program's own --help and --version and
# adds the sections of the .h2m files; the "Exit status:" part of --help
# becomes the EXIT STATUS section and the effect list a section of its own,
# one effect a line. The date is the release's (EPOCH), so every build makes
# the same page.
cmake_minimum_required(VERSION 3.25)

set(includes "")
foreach(section IN LISTS SECTIONS)
    list(APPEND includes "--include=${section}")
endforeach()
# The program answers --help and --version before anything else: no
# display is needed, and a sanitized build's leak report is of no use here.
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=${EPOCH} ASAN_OPTIONS=detect_leaks=0
            "${HELP2MAN}" --no-info --section=1 "--manual=User Commands" "--source=Tessary ${VERSION}"
            ${includes} "--output=${PAGE}" "${PROGRAM}"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "help2man ${PROGRAM}: ${result} ${errors}")
endif()

file(READ "${PAGE}" page)
string(REPLACE ".SS \"Exit status:\"" ".SH \"EXIT STATUS\"" page "${page}")
string(REGEX REPLACE "\\.SS \"Effects of --effect, with their ranges:\"\n\\.IP\n(([^.\n][^\n]*\n)*)"
       ".SH EFFECTS\nThe picture effects of \\\\fB\\\\-\\\\-effect\\\\fR \\\\fINAME\\\\fR=\\\\fIVALUE\\\\fR, with their ranges:\n.PP\n.nf\n\\1.fi\n"
       page "${page}")
file(WRITE "${PAGE}" "${page}")
execute_process(COMMAND "${GZIP}" -9nf "${PAGE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${PAGE}: ${result}")
endif()
