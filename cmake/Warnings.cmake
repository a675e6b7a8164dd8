# Our own targets build with strict warnings; third-party headers come in as
# system includes and stay quiet. Warnings are errors only where asked for
# (the test command asks): another compiler's new warning must not stop a
# user's or a packager's build.
function(tessary_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
        -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
        # GCC 12 warns inside <string> about a string concatenation when it
        # optimises (GCC bug 105651, fixed in 13): not about our code.
        $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>
        $<$<BOOL:${TESSARY_WERROR}>:-Werror>)
endfunction()
option(TESSARY_WERROR "Treat warnings as errors" OFF)
