#!/bin/bash
# bash completion_test.sh COMPLETION_FILE PROGRAM
#
# Loads the completion of tessary-convert into bash and completes command
# lines the way bash does (words, the index of the word under the cursor),
# against the built program and its catalogue.
set -u
completion=$(realpath "$1")
program=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/clips dir" "$work/cache"
: >"$work/clip one.mp4"
: >"$work/clip two.avi"
cd "$work" || exit 1

# shellcheck source=/dev/null
. "$completion"
if ! complete -p tessary-convert >/dev/null; then
    echo "the completion is not registered for tessary-convert"
    exit 1
fi

failed=0
# complete WORD... : the replies for the last word, one per line.
complete_line() {
    COMP_WORDS=("$program" "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _tessary_convert tessary-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}"
}
# offers "REPLY" WORD... : the replies hold REPLY.
offers() {
    local want=$1
    shift
    if ! complete_line "$@" | grep -qxF -- "$want"; then
        echo "FAIL: completing [$*] does not offer [$want]; it offers:"
        complete_line "$@" | head -20 | sed 's/^/    /'
        failed=1
    fi
}
# lacks "REPLY" WORD... : the replies do not hold REPLY.
lacks() {
    local unwanted=$1
    shift
    if complete_line "$@" | grep -qxF -- "$unwanted"; then
        echo "FAIL: completing [$*] offers [$unwanted]"
        failed=1
    fi
}

# The options, from the program's --help.
for option in --profile --output --merge --jobs --progress --list-profiles --version --help; do
    offers "$option" --
done
offers --progress --pro
lacks --output --pro
lacks --profile a.mp4 --o
# Profiles by index and by name, quoted for the command line, also after "=".
offers 1 --profile ""
offers 'M4A\ -\ MPEG-4\ Audio' --profile ""
offers 'M4A\ -\ MPEG-4\ Audio' --profile M4A
offers 'M4A\ -\ MPEG-4\ Audio' --profile '"M4A'
offers 'M4A\ -\ MPEG-4\ Audio' --profile = M4A
lacks 1 --profile M4A
# Values of the options that take a word from a set.
offers json --progress j
offers accuracy --clip-mode ""
offers auto --jobs ""
offers brightness= --effect b
# Folders for --output, files elsewhere.
offers "clips dir" --output cl
lacks "clip one.mp4" --output cl
offers "clip one.mp4" --profile 1 cl
offers "clip two.avi" -- cl
# A value nobody can guess: nothing offered.
lacks "clip one.mp4" --video-bitrate cl
exit $failed
