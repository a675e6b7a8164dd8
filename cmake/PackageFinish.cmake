# Runs while CPack makes the Debian package, after the install into the
# package's folder:
# - writes the mark that tells the program that the package manager
#   installed its folder ("Package", kPackageMarkName in
#   src/platform/program_folder.h); only the package has it;
# - removes the compiler's notes (.comment) from the programs, as Debian's
#   own packages do.
set(folder "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_TESSARY_PROGRAM_FOLDER}")
if(NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "The package's program folder ${folder} is missing")
endif()
file(WRITE "${folder}/Package"
     "tessary: this folder belongs to the Debian package tessary; the package manager installs, updates and removes it.\n")

find_program(objcopy objcopy REQUIRED)
foreach(program IN LISTS CPACK_TESSARY_PROGRAMS)
    if(EXISTS "${folder}/${program}")
        execute_process(COMMAND "${objcopy}" --remove-section=.comment "${folder}/${program}"
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
