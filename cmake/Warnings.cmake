# Our own targets build with strict warnings; third-party headers come in as
# system includes and stay quiet. Warnings are errors only where asked for
# (the test command asks): another compiler's new warning must not stop a
# user's or a packager's build.
function(tessary_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
        -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
        $<$<BOOL:${TESSARY_WERROR}>:-Werror>)
endfunction()
option(TESSARY_WERROR "Treat warnings as errors" OFF)
